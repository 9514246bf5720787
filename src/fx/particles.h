#pragma once
// The fixed pool of fading, growing, translucent fire particles.

struct BITMAP;

struct Particle {
  double life;  // seconds left; alive only while above 0
  double x;
  double y;
  double vx;  // px/s
  double vy;  // px/s
  bool active = false;

  void launch(int x, int y, double speed, double angle);
  void update(double dt);
  void draw(BITMAP *dest) const;
};

class ParticleSystem {
public:
  explicit ParticleSystem(int count);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem &) = delete;
  ParticleSystem &operator=(const ParticleSystem &) = delete;

  void emit(int x, int y, double speed, double angle, int count);
  void update(double now);
  void draw(BITMAP *dest) const;
  void clear();
  // Back as made: no particle, the first slot next, and the first update
  // only taking the time.
  void reset();

  Particle *pool;
  int size;
  int cursor;
  double last_update;
};

constexpr int PARTICLE_COUNT = 100;
constexpr int RAMP_SIZE = 256;

struct RampEntry {
  int colour;  // packed for the current colour depth
  int alpha;   // translucency level, 1 to 255
};

extern RampEntry particle_ramp[RAMP_SIZE];

// Needs the colour depth set: makecol packs for it.
void build_particle_ramp();

// The one pool, shared by the menu's sparkle, the ship's trail and the
// crash burst; made after the resources (the ramp needs their colour depth)
// and freed before them.
extern ParticleSystem *particles;
void start_particles();
void stop_particles();
