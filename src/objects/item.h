#pragma once
#include "objects/grf_obj.h"

// A pickup or a rock lying on the playfield.
class Item final : public GrfObj {
public:
  explicit Item(BITMAP *bitmap);
  bool update(double now) override;

  bool active;
};
