#include "fx/particles.h"

#include <limits>

#include <allegro.h>

#include "base/geometry.h"
#include "base/random.h"
#include "base/rules_math.h"
#include "screen/unseen_frame.h"

RampEntry particle_ramp[RAMP_SIZE];

namespace {

constexpr double PARTICLE_LIFE = 1.0;           // s
constexpr double SPEED_JITTER = 5.0;            // px/s, full width of one step of the walk
constexpr double ANGLE_JITTER = 0.5;            // rad, likewise
constexpr double FIELD_RIGHT = SCREEN_WIDTH;    // px: a particle on this column lives on
constexpr double FIELD_BOTTOM = SCREEN_HEIGHT;  // px: a particle on this row dies
constexpr int LARGEST_RADIUS = 6;               // px, reached in the last fifth of a life
constexpr int SMALLEST_RADIUS = 2;              // px

// Uniform over [-width / 2, +width / 2], both ends included.
double jitter(double width) {
  return game_rand() / static_cast<double>(GAME_RAND_MAX) * width - width / 2.0;
}

}  // namespace

void Particle::launch(int x0, int y0, double speed, double angle) {
  life = PARTICLE_LIFE;
  x = x0;
  y = y0;
  double s, c;
  game_sincos(angle, &s, &c);
  vx = c * speed;
  vy = s * speed;
  active = true;
}

void Particle::update(double dt) {
  if (!active) return;
  life -= dt;
  x += vx * dt;
  y += vy * dt;
  active = life > 0.0 && x >= 0.0 && y >= 0.0 && x <= FIELD_RIGHT && y < FIELD_BOTTOM;
}

void Particle::draw(BITMAP *dest) const {
  if (!active) return;
  int radius = LARGEST_RADIUS - static_cast<int>(life * 5.0);
  if (radius < SMALLEST_RADIUS) radius = SMALLEST_RADIUS;
  const RampEntry &entry = particle_ramp[RAMP_SIZE - 1 - static_cast<int>(life * 255.0)];
  set_trans_blender(0, 0, 0, entry.alpha);
  circlefill(dest, static_cast<int>(x), static_cast<int>(y), radius, entry.colour);
}

ParticleSystem::ParticleSystem(int count)
    : pool(new Particle[count]),
      size(count),
      cursor(0),
      // Later than any clock reading, so the first update only takes the time.
      last_update(std::numeric_limits<double>::infinity()) {}

ParticleSystem::~ParticleSystem() { delete[] pool; }

void ParticleSystem::emit(int x, int y, double speed, double angle, int count) {
  // Each particle of a burst starts from the one before it, so a burst
  // spreads as a random walk rather than a cloud around the given values.
  for (int examined = 0; examined < size && count > 0; ++examined) {
    Particle &slot = pool[cursor];
    if (!slot.active) {
      --count;
      speed += jitter(SPEED_JITTER);
      angle += jitter(ANGLE_JITTER);
      slot.launch(x, y, speed, angle);
    }
    if (++cursor >= size) cursor = 0;
  }
}

void ParticleSystem::update(double now) {
  // A clock that steps back ages nothing: a negative step would hand particles
  // more than their one second and index the ramp below its first row.
  const double dt = now > last_update ? now - last_update : 0.0;
  last_update = now;
  for (int i = 0; i < size; ++i) pool[i].update(dt);
}

void ParticleSystem::draw(BITMAP *dest) const {
  if (is_unseen(dest)) return;
  drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
  for (int i = 0; i < size; ++i) pool[i].draw(dest);
  // Everything else in the game draws solid.
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
}

void ParticleSystem::clear() {
  for (int i = 0; i < size; ++i) pool[i].active = false;
}

void ParticleSystem::reset() {
  clear();
  cursor = 0;
  last_update = std::numeric_limits<double>::infinity();
}

void build_particle_ramp() {
  // White cooling through yellow and orange to dark red: blue fades fastest,
  // red slowest. Single-precision channels, as the colours were tuned with.
  float r = 255.0f;
  float g = 255.0f;
  float b = 255.0f;
  for (int i = 0; i < RAMP_SIZE; ++i) {
    particle_ramp[i].colour =
        makecol(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    // Opaque for the first half of a life, then fading out to nearly nothing.
    particle_ramp[i].alpha = i <= 128 ? 255 : 511 - 2 * i;
    r *= 0.99f;
    g *= 0.95f;
    b *= 0.9f;
  }
}

ParticleSystem *particles = nullptr;

void start_particles() {
  particles = new ParticleSystem(PARTICLE_COUNT);
  build_particle_ramp();
}

void stop_particles() {
  delete particles;
  particles = nullptr;
}
