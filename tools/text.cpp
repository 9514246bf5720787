#include "text.h"

#include <algorithm>
#include <stdexcept>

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

}  // namespace

Typeface::Typeface(const std::string &path) {
  if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType failed to start");
  if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
    FT_Done_FreeType(library_);
    throw std::runtime_error("cannot open typeface " + path);
  }
}

Typeface::~Typeface() {
  FT_Done_Face(face_);
  FT_Done_FreeType(library_);
}

void Typeface::set_pixel_size(int px) const { FT_Set_Pixel_Sizes(face_, 0, px); }

int text_width(const Typeface &tf, int px, const std::string &text) {
  tf.set_pixel_size(px);
  FT_Face face = tf.face();
  FT_UInt previous = 0;
  long pen = 0;
  for (unsigned char ch : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    pen += kerning(face, previous, glyph);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) continue;
    pen += face->glyph->advance.x >> SUBPIXEL_SHIFT;
    previous = glyph;
  }
  return static_cast<int>(pen);
}

Mask text_mask(int w, int h, const Typeface &tf, int px, const std::string &text, int x,
               int baseline) {
  Mask m(w, h);
  tf.set_pixel_size(px);
  FT_Face face = tf.face();
  FT_UInt previous = 0;
  long pen = x;
  const float FULL_COVERAGE = 255.0f;
  for (unsigned char ch : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    pen += kerning(face, previous, glyph);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
      for (unsigned col = 0; col < bm.width; ++col) {
        const int tx = static_cast<int>(pen) + slot->bitmap_left + static_cast<int>(col);
        const int ty = baseline - slot->bitmap_top + static_cast<int>(row);
        const float v = bm.buffer[row * bm.pitch + col] / FULL_COVERAGE;
        m.set(tx, ty, std::max(m.at(tx, ty), v));
      }
    }
    pen += slot->advance.x >> SUBPIXEL_SHIFT;
    previous = glyph;
  }
  return m;
}

Mask text_mask_centred(int w, int h, const Typeface &tf, int px, const std::string &text,
                       int centre_x, int baseline) {
  return text_mask(w, h, tf, px, text, centre_x - text_width(tf, px, text) / 2, baseline);
}

}  // namespace gen
