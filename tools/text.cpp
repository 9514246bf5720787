#include "text.h"

#include <cairo-ft.h>

#include <stdexcept>
#include <vector>

namespace gen {

namespace {

// FreeType measures in 26.6 fixed point.
constexpr int SUBPIXEL_SHIFT = 6;

FT_Pos kerning(FT_Face face, FT_UInt left, FT_UInt right) {
  if (!FT_HAS_KERNING(face) || left == 0) return 0;
  FT_Vector delta{};
  FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta);
  return delta.x >> SUBPIXEL_SHIFT;
}

// Each glyph of `text` at its pen position, in whole pixels as the hinted
// advances give them; `pen` ends after the last glyph.
std::vector<cairo_glyph_t> lay_out(const Typeface &tf, int px, const std::string &text, double x,
                                   double baseline, long &pen) {
  tf.set_pixel_size(px);
  FT_Face face = tf.face();
  std::vector<cairo_glyph_t> glyphs;
  FT_UInt previous = 0;
  pen = 0;
  for (unsigned char ch : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    pen += kerning(face, previous, glyph);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) continue;
    glyphs.push_back(cairo_glyph_t{glyph, x + pen, baseline});
    pen += face->glyph->advance.x >> SUBPIXEL_SHIFT;
    previous = glyph;
  }
  return glyphs;
}

FT_Face open_face(FT_Library library, const std::string &path) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    throw std::runtime_error("cannot open typeface " + path);
  }
  return face;
}

}  // namespace

Typeface::Typeface(const std::string &path) {
  if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType failed to start");
  try {
    face_ = open_face(library_, path);
    drawn_face_ = open_face(library_, path);
  } catch (...) {
    FT_Done_FreeType(library_);
    throw;
  }
  cairo_face_ = cairo_ft_font_face_create_for_ft_face(drawn_face_, 0);
}

Typeface::~Typeface() {
  // Cairo may keep the face in its caches; it draws nothing more once the
  // pictures are written, and the library takes both faces with it.
  cairo_font_face_destroy(cairo_face_);
  FT_Done_FreeType(library_);
}

void Typeface::set_pixel_size(int px) const { FT_Set_Pixel_Sizes(face_, 0, px); }

int text_width(const Typeface &tf, int px, const std::string &text) {
  long pen = 0;
  lay_out(tf, px, text, 0.0, 0.0, pen);
  return static_cast<int>(pen);
}

void text_path(cairo_t *cr, const Typeface &tf, int px, const std::string &text, double x,
               double baseline) {
  long pen = 0;
  const std::vector<cairo_glyph_t> glyphs = lay_out(tf, px, text, x, baseline, pen);
  cairo_set_font_face(cr, tf.cairo_face());
  cairo_set_font_size(cr, px);
  cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
}

void text_path_centred(cairo_t *cr, const Typeface &tf, int px, const std::string &text,
                       double centre_x, double baseline) {
  text_path(cr, tf, px, text, centre_x - text_width(tf, px, text) / 2, baseline);
}

}  // namespace gen
