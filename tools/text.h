// Words on the generator's pictures: FreeType opens the typefaces and lays
// the glyphs out (advances and kerning), Cairo draws them. The game's own
// grid font is built from the same faces (font_grid.h).
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace gen {

// One typeface file, opened twice through FreeType: once for measuring and
// the font grid, once for Cairo, which sets its own sizes on the face it uses.
class Typeface {
public:
  explicit Typeface(const std::string &path);
  ~Typeface();
  Typeface(const Typeface &) = delete;
  Typeface &operator=(const Typeface &) = delete;

  FT_Face face() const { return face_; }
  cairo_font_face_t *cairo_face() const { return cairo_face_; }
  void set_pixel_size(int px) const;

private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FT_Face drawn_face_ = nullptr;
  cairo_font_face_t *cairo_face_ = nullptr;
};

// Width in pixels of `text` set at `px` pixels, kerning included.
int text_width(const Typeface &tf, int px, const std::string &text);
// Adds the outlines of `text` to the path, its pen starting at (x, baseline).
void text_path(cairo_t *cr, const Typeface &tf, int px, const std::string &text, double x,
               double baseline);
// Same, centred on x.
void text_path_centred(cairo_t *cr, const Typeface &tf, int px, const std::string &text,
                       double centre_x, double baseline);

}  // namespace gen
