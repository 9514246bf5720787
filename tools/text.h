// FreeType text for the generator: antialiased words painted into the menu
// picture, and the metrics that the game's own grid font is built from.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "raster.h"

namespace gen {

// One typeface file opened through FreeType; closes both on destruction.
class Typeface {
 public:
  explicit Typeface(const std::string &path);
  ~Typeface();
  Typeface(const Typeface &) = delete;
  Typeface &operator=(const Typeface &) = delete;

  FT_Face face() const { return face_; }
  void set_pixel_size(int px) const;

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Width in pixels of `text` set at `px` pixels, kerning included.
int text_width(const Typeface &tf, int px, const std::string &text);
// Antialiased coverage of `text` with its pen starting at (x, baseline).
Mask text_mask(int w, int h, const Typeface &tf, int px, const std::string &text, int x,
               int baseline);
// Same, centred on x.
Mask text_mask_centred(int w, int h, const Typeface &tf, int px, const std::string &text,
                       int centre_x, int baseline);

}  // namespace gen
