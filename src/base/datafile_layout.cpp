#include "base/datafile_layout.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <allegro.h>

// What the library does with a damaged file, and so what is checked here:
// - it reads each object through a reader limited to the object's stated
//   size, so bytes missing inside an object read as end-of-file, not as the
//   next object;
// - but the file ending before its last object makes it read the end marker
//   as an object type and call a loader that does not exist;
// - and any object whose loader fails (an allocation it cannot make, a
//   colour depth it has no bitmaps for) makes it free the whole list twice;
// - a negative count or property size makes it write before the block it
//   allocated, and an RLE sprite's rows are written without a bound.
// So every size is checked against the bytes really there, every count and
// depth against what the loaders accept, and every allocation a loader makes
// is bounded by the bytes of its object.

namespace {

// Datafiles inside datafiles: the game's own has none, and a deep chain of
// them is only ever damage.
constexpr int NESTING_LIMIT = 8;
// The fonts of Allegro 3.x: 224 glyphs, characters 32 to 255.
constexpr long OLD_FONT_GLYPHS = 224;
constexpr long PALETTE_BYTES = 256 * 4;
// The depth byte of a font range: 1 (or 255) for a mono range, otherwise a
// colour depth, where 0 is an old way of writing 8.
constexpr long MONO_RANGE = 1;
constexpr long OLD_MONO_RANGE = 255;
constexpr long OLD_COLOUR_RANGE = 0;

char reason[256];

const char *say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  return reason;
}

// The file being walked, and whether it ran out of bytes.
struct Source {
  PACKFILE *file;
  bool ended = false;
};

// Reads big-endian numbers and skips bytes, never past the end of the object
// it stands in: `left` is the size that object states (unbounded at the top).
struct Reader {
  Source *source;
  long left;

  bool bytes(unsigned char *dest, long n) {
    if (n < 0 || n > left) return false;
    if (pack_fread(dest, n, source->file) != n) {
      source->ended = true;
      return false;
    }
    left -= n;
    return true;
  }

  bool skip(long n) {
    unsigned char scratch[4096];
    while (n > 0) {
      const long step =
          n < static_cast<long>(sizeof scratch) ? n : static_cast<long>(sizeof scratch);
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

// Bytes the library reads per pixel of a stored bitmap, or 0 for a depth it
// cannot make a bitmap of. A negative depth is the same depth with alpha,
// which adds a byte to the 24 and 32-bit pixels (both stored as 8.8.8).
long pixel_bytes(long depth) {
  const bool alpha = depth < 0;
  switch (alpha ? -depth : depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24:
    case 32: return alpha ? 4 : 3;
    default: return 0;
  }
}

// Each returns what is wrong with the object's content, or nullptr.
const char *picture(Reader &r, long depth) {
  long w, h;
  if (!r.u16(w) || !r.u16(h)) return "a picture without its size";
  if (pixel_bytes(depth) == 0) return "a picture of an unknown colour depth";
  if (!r.skip(w * h * pixel_bytes(depth))) return "a picture whose pixels are cut short";
  return nullptr;
}

const char *stored_picture(Reader &r) {
  long depth;
  if (!r.s16(depth)) return "a picture without its colour depth";
  return picture(r, depth);
}

const char *sound(Reader &r) {
  long bits, rate, length;
  if (!r.s16(bits) || !r.u16(rate) || !r.s32(length)) return "a sound without its header";
  // Negative bits mean stereo.
  const long channels = bits < 0 ? 2 : 1;
  if (bits < 0) bits = -bits;
  if (bits != 8 && bits != 16) return "a sound of an unknown sample size";
  if (length < 0 || !r.skip(length * (bits / 8) * channels))
    return "a sound whose samples are cut short";
  return nullptr;
}

// The glyphs of one range, first to last: the library allocates room for
// all of them before it reads one, so they must all be there.
const char *font_range(Reader &r, long depth) {
  long first, last;
  if (!r.s32(first) || !r.s32(last)) return "a font whose ranges are cut short";
  if (last < first - 1 || last == INT32_MAX)
    return "a font with a character range that runs backwards";
  // The depth matters only to glyphs: an empty range of any depth loads.
  if (last >= first && depth != MONO_RANGE && pixel_bytes(depth) == 0)
    return "a font of an unknown colour depth";
  for (long c = first; c <= last; ++c) {
    if (depth == MONO_RANGE) {
      long w, h;
      if (!r.u16(w) || !r.u16(h) || !r.skip((w + 7) / 8 * h))
        return "a font whose glyphs are cut short";
    } else if (const char *problem = picture(r, depth)) {
      return problem;
    }
  }
  return nullptr;
}

const char *font(Reader &r) {
  long kind;
  if (!r.s16(kind)) return "a font without its header";
  if (kind > 0) {
    // Glyphs eight pixels wide, a byte a row.
    if (!r.skip(OLD_FONT_GLYPHS * kind)) return "a font whose glyphs are cut short";
    return nullptr;
  }
  if (kind < 0) {
    // Up to 224 glyphs of 8-bit pixels, read until the object ends.
    for (long c = 0; c < OLD_FONT_GLYPHS && r.left > 0; ++c)
      if (picture(r, 8)) return "a font whose glyphs are cut short";
    return nullptr;
  }
  long ranges;
  if (!r.u16(ranges)) return "a font without its header";
  for (long i = 0; i < ranges; ++i) {
    long depth;
    if (!r.u8(depth)) return "a font whose ranges are cut short";
    if (depth == OLD_MONO_RANGE) depth = MONO_RANGE;
    if (depth == OLD_COLOUR_RANGE) depth = 8;
    if (const char *problem = font_range(r, depth)) return problem;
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
    case DAT_XC_SPRITE: problem = stored_picture(r); break;
    case DAT_SAMPLE: problem = sound(r); break;
    case DAT_FONT: problem = font(r); break;
    case DAT_MIDI: problem = music(r); break;
    case DAT_PALETTE:
      // Kept as plain bytes by the library; the game reads 256 colours from it.
      if (r.left < PALETTE_BYTES) problem = "a palette cut short";
      break;
    case DAT_RLE_SPRITE:
      // Its loader writes each row until the row's end mark, with no bound.
      return say("object %s is an RLE sprite, which the game neither uses nor can check", name);
    case DAT_FILE: {
      if (depth + 1 >= NESTING_LIMIT) return say("object %s nests datafiles too deep", name);
      long count;
      if (!r.s32(count) || count < 0) {
        problem = "a datafile with a damaged object count";
        break;
      }
      char prefix[80];
      std::snprintf(prefix, sizeof prefix, "%.60s.", name);
      return objects(r, count, depth + 1, prefix);
    }
    // Anything else the library keeps as a block of the stated size.
    default: break;
  }
  if (!problem) return nullptr;
  if (r.source->ended) return say("the file ends inside object %s: it is truncated", name);
  return say("object %s is damaged: %s", name, problem);
}

const char *ends_early(const Reader &r, const char *name) {
  if (r.source->ended) return say("the file ends inside object %s: it is truncated", name);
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
      if (!r.s32(property) || !r.s32(size)) return ends_early(r, name);
      if (size < 0) return say("object %s is damaged: a property of negative size", name);
      if (!r.skip(size)) return ends_early(r, name);
    }
    // The library's end marker read as a type sends it to a loader that does not exist.
    if (type == DAT_END) return say("object %s is damaged: it has no type", name);
    long stored, unpacked;
    if (!r.s32(stored) || !r.s32(unpacked)) return ends_early(r, name);
    // Objects packed one by one would need their own unpacking to be looked
    // into; the game's file is packed whole, which the reader undoes.
    if (unpacked < 0)
      return say("object %s is compressed on its own; pack the datafile whole (dat -c2) "
                 "or not at all",
                 name);
    if (stored != unpacked) return say("object %s is damaged: its two sizes disagree", name);
    if (stored > r.left) return say("object %s runs past the end of the datafile holding it", name);
    Reader inner{r.source, stored};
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

  Source source{pack_fopen(path, F_READ_PACKED)};
  if (!source.file) return "not an Allegro datafile (its first bytes are no datafile header)";
  Reader r{&source, LONG_MAX};
  long magic, count;
  const char *why = nullptr;
  // The library also reads the datafiles of its version 1, which state no
  // sizes at all: those are refused with anything else.
  if (!r.s32(magic) || magic != DAT_MAGIC) {
    why = "not an Allegro datafile (its header is missing or damaged)";
  } else if (!r.s32(count)) {
    why = "the file ends inside its header: it is truncated";
  } else if (count < 0) {
    why = say("the header is damaged: it lists %ld objects", count);
  } else {
    why = objects(r, count, 0, "");
  }
  pack_fclose(source.file);
  return why;
}
