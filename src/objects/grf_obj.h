#pragma once
// The drawable objects of play: a centre, a size, a time and a picture.

struct BITMAP;

class GrfObj {
public:
  GrfObj(int x, int y, int w, int h, BITMAP *bitmap);

  virtual bool update(double now) = 0;
  virtual void draw(BITMAP *dest);

  int x;
  int y;
  int w;
  int h;
  double last_time;  // negative: not running yet
  BITMAP *bitmap;    // borrowed from the datafile

protected:
  // Never deleted through the base: the game owns concrete objects only.
  ~GrfObj() = default;
};

// Circle overlap at 0.8 times the sum of the half-widths.
bool collides(const GrfObj &a, const GrfObj &b);
// The distance between centres below which two objects collide, in whole px.
int collide_distance(const GrfObj &a, const GrfObj &b);
