#include "app/datafile_layout.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <allegro.h>

namespace {

// Datafiles inside datafiles: the game's own has none, and a deep chain of
// them is only ever damage.
constexpr int NESTING_LIMIT = 8;
// The 3.x font formats hold characters 32 to 126.
constexpr long OLD_FONT_GLYPHS = 95;
constexpr long PALETTE_BYTES = 256 * 4;
// The glyph-format flags a datafile font range may carry.
constexpr long MONO_GLYPHS = 1;
constexpr long BYTE_GLYPHS = 8;

char reason[256];

const char *say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  return reason;
}

// Reads big-endian numbers and skips bytes, never past the end of the object
// it stands in: `left` is the size that object claims (unbounded at the top).
struct Reader {
  PACKFILE *file;
  long left;

  bool bytes(unsigned char *dest, long n) {
    if (n < 0 || n > left) return false;
    if (pack_fread(dest, n, file) != n) return false;
    left -= n;
    return true;
  }

  bool skip(long n) {
    unsigned char scratch[4096];
    while (n > 0) {
      const long step = n < static_cast<long>(sizeof scratch) ? n : static_cast<long>(sizeof scratch);
      if (!bytes(scratch, step)) return false;
      n -= step;
    }
    return n == 0;
  }

  bool number(long &value, int size, bool is_signed) {
    unsigned char b[4];
    if (!bytes(b, size)) return false;
    unsigned long v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | b[i];
    const unsigned long top = 1ul << (8 * size - 1);
    value = is_signed && v >= top ? static_cast<long>(v) - static_cast<long>(2 * top)
                                  : static_cast<long>(v);
    return true;
  }
  bool u8(long &v) { return number(v, 1, false); }
  bool u16(long &v) { return number(v, 2, false); }
  bool s16(long &v) { return number(v, 2, true); }
  bool s32(long &v) { return number(v, 4, true); }
};

// 0 for a depth the library cannot make a bitmap of.
long pixel_bytes(long depth) {
  switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32:
    case -32: return 4;
    default: return 0;
  }
}

// Each returns what is wrong with the object's content, or nullptr.
const char *picture(Reader &r) {
  long depth, w, h;
  if (!r.s16(depth) || !r.u16(w) || !r.u16(h)) return "a picture without its header";
  if (pixel_bytes(depth) == 0) return "a picture of an unknown colour depth";
  if (!r.skip(w * h * pixel_bytes(depth))) return "a picture whose pixels are cut short";
  return nullptr;
}

const char *rle_sprite(Reader &r) {
  long depth, w, h, size;
  if (!r.s16(depth) || !r.u16(w) || !r.u16(h) || !r.s32(size)) return "a sprite without its header";
  if (pixel_bytes(depth) == 0) return "a sprite of an unknown colour depth";
  if (!r.skip(size)) return "a sprite whose data is cut short";
  return nullptr;
}

const char *sound(Reader &r) {
  long bits, rate, length;
  if (!r.s16(bits) || !r.u16(rate) || !r.s32(length)) return "a sound without its header";
  // Negative bits mean stereo.
  const long channels = bits < 0 ? 2 : 1;
  if (bits < 0) bits = -bits;
  if (bits != 8 && bits != 16) return "a sound of an unknown sample size";
  if (!r.skip(length * (bits / 8) * channels)) return "a sound whose samples are cut short";
  return nullptr;
}

const char *font(Reader &r) {
  long kind;
  if (!r.s16(kind)) return "a font without its header";
  if (kind == 8 || kind == 16) {
    if (!r.skip(OLD_FONT_GLYPHS * kind)) return "a font whose glyphs are cut short";
    return nullptr;
  }
  if (kind == -1) {
    for (long c = 0; c < OLD_FONT_GLYPHS; ++c) {
      long w, h;
      if (!r.u16(w) || !r.u16(h) || !r.skip(w * h)) return "a font whose glyphs are cut short";
    }
    return nullptr;
  }
  if (kind != 0) return "a font of an unknown kind";
  long ranges;
  if (!r.u16(ranges)) return "a font without its header";
  for (long i = 0; i < ranges; ++i) {
    long format, first, last;
    if (!r.u8(format) || !r.s32(first) || !r.s32(last)) return "a font whose ranges are cut short";
    if (format != MONO_GLYPHS && format != BYTE_GLYPHS) return "a font of an unknown glyph format";
    if (last < first) return "a font with a character range that runs backwards";
    // Every glyph takes at least its four bytes of size, so a huge range
    // runs out of bytes here long before the library would allocate for it.
    for (long c = first; c <= last; ++c) {
      long w, h;
      if (!r.u16(w) || !r.u16(h)) return "a font whose glyphs are cut short";
      const long size = format == MONO_GLYPHS ? (w + 7) / 8 * h : w * h;
      if (!r.skip(size)) return "a font whose glyphs are cut short";
    }
  }
  return nullptr;
}

const char *music(Reader &r) {
  long divisions;
  if (!r.s16(divisions)) return "a music piece without its header";
  // MIDI_TRACKS is the library's own count of stored tracks.
  for (long t = 0; t < MIDI_TRACKS; ++t) {
    long length;
    if (!r.s32(length) || !r.skip(length)) return "a music piece whose tracks are cut short";
  }
  return nullptr;
}

const char *objects(Reader &r, long count, int depth, const char *prefix);

// The content of one object, `r` limited to its bytes. A full reason.
const char *content(Reader &r, long type, int depth, const char *name) {
  const char *problem = nullptr;
  switch (type) {
    case DAT_BITMAP:
    case DAT_C_SPRITE:
    case DAT_XC_SPRITE: problem = picture(r); break;
    case DAT_RLE_SPRITE: problem = rle_sprite(r); break;
    case DAT_SAMPLE: problem = sound(r); break;
    case DAT_FONT: problem = font(r); break;
    case DAT_MIDI: problem = music(r); break;
    case DAT_PALETTE:
      if (!r.skip(PALETTE_BYTES)) problem = "a palette cut short";
      break;
    case DAT_FILE: {
      if (depth + 1 >= NESTING_LIMIT) return say("object %s nests datafiles too deep", name);
      long count;
      if (!r.s32(count) || count < 0) {
        problem = "a datafile without its object count";
        break;
      }
      char prefix[64];
      std::snprintf(prefix, sizeof prefix, "%.60s.", name);
      return objects(r, count, depth + 1, prefix);
    }
    // Anything else the library keeps as a block of bytes of the stated size.
    default: break;
  }
  if (!problem) return nullptr;
  if (pack_feof(r.file)) return say("the file ends inside object %s: it is truncated", name);
  return say("object %s is damaged: %s", name, problem);
}

const char *ends_early(const Reader &r, const char *name) {
  if (pack_feof(r.file)) return say("the file ends inside object %s: it is truncated", name);
  return say("object %s runs past the end of the datafile holding it", name);
}

const char *objects(Reader &r, long count, int depth, const char *prefix) {
  for (long i = 0; i < count; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "%.60s%ld", prefix, i);
    long type;
    for (;;) {
      if (!r.s32(type)) return ends_early(r, name);
      if (type != DAT_PROPERTY) break;
      long property, size;
      if (!r.s32(property) || !r.s32(size) || !r.skip(size)) return ends_early(r, name);
    }
    long stored, unpacked;
    if (!r.s32(stored) || !r.s32(unpacked)) return ends_early(r, name);
    // Objects packed one by one would need their own unpacking to be looked
    // into; the game's file is packed whole, which the reader undoes.
    if (unpacked < 0)
      return say("object %s is compressed on its own; pack the datafile whole (dat -c2) or not at all",
                 name);
    if (stored != unpacked) return say("object %s is damaged: its two sizes disagree", name);
    if (stored > r.left) return say("object %s runs past the end of the datafile holding it", name);
    Reader inner{r.file, stored};
    if (const char *why = content(inner, type, depth, name)) return why;
    if (!inner.skip(inner.left)) return ends_early(inner, name);
    r.left -= stored;
  }
  return nullptr;
}

}  // namespace

const char *check_datafile_layout(const char *path) {
  std::FILE *plain = std::fopen(path, "rb");
  if (!plain) {
    if (errno == ENOENT) return "file not found";
    return say("cannot open it: %s", std::strerror(errno));
  }
  const bool empty = std::fgetc(plain) == EOF;
  std::fclose(plain);
  if (empty) return "the file is empty";

  PACKFILE *file = pack_fopen(path, F_READ_PACKED);
  if (!file) return "not an Allegro datafile (its first bytes are no datafile header)";
  Reader r{file, LONG_MAX};
  long magic, count;
  const char *why = nullptr;
  if (!r.s32(magic) || magic != DAT_MAGIC) {
    why = "not an Allegro datafile (its header is missing or damaged)";
  } else if (!r.s32(count)) {
    why = "the file ends inside its header: it is truncated";
  } else if (count < 0) {
    why = say("the header is damaged: it lists %ld objects", count);
  } else {
    why = objects(r, count, 0, "");
  }
  pack_fclose(file);
  return why;
}
