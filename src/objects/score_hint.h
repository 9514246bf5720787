#pragma once
#include "objects/grf_obj.h"

constexpr int SCORE_HINT_COUNT = 10;

// The number that rises for a second where a pickup was collected.
class ScoreHint final : public GrfObj {
public:
  ScoreHint();
  void start(int x, int y, int value);
  bool update(double now) override;
  void draw(BITMAP *dest) override;

  int value;
  double expiry;  // negative from start until the first update
  bool active;
};
