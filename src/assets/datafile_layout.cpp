#include "assets/datafile_layout.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include <allegro.h>

#include "assets/datafile_reader.h"
#include "gyrovel_dat.h"
#include "platform/platform.h"

// What the library does with a damaged file, and so what is checked here:
// - it reads each object through a reader limited to the object's stated
//   size, so bytes missing inside an object read as end-of-file, not as the
//   next object;
// - but the file ending before its last object makes it read the end marker
//   as an object type and call a loader that does not exist;
// - and any object whose loader fails (an allocation it cannot make, a
//   colour depth it has no bitmaps for) makes it free the whole list twice;
// - a negative count or property size makes it write before the block it
//   allocated, and an RLE sprite's rows are written without a bound;
// - a font with no ranges, or with mono and colour ranges together (the
//   last range's kind is taken for all), crashes it when the font is freed
//   or drawn, and so does a glyph too large for its 16-bit size fields.
// So every size is checked against the bytes really there, every count and
// depth against what the loaders accept, and every allocation a loader makes
// is bounded by the bytes of its object.

namespace {

// The fonts of Allegro 3.x: 224 glyphs, characters 32 to 255.
constexpr long OLD_FONT_GLYPHS = 224;
constexpr long PALETTE_BYTES = 256 * 4;
// The depth byte of a font range: 1 (or 255) for a mono range, otherwise a
// colour depth, where 0 is an old way of writing 8.
constexpr long MONO_RANGE = 1;
constexpr long OLD_MONO_RANGE = 255;
constexpr long OLD_COLOUR_RANGE = 0;
// The row ends of an RLE sprite as stored: 15 and 16-bit sprites both use
// the 16-bit mask colour, 24 and 32-bit ones the 32-bit one.
constexpr long RLE_END_8 = 0;
constexpr long RLE_END_16 = 0xF81F;
constexpr long RLE_END_32 = 0xFF00FF;

char reason[256];
// The detail of a problem, for the reason that names its object.
char detail[160];

const char *say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  return reason;
}

const char *tell(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  return detail;
}

// What a walk through the file knows besides the bytes.
struct Limits {
  bool drawn = false;  // one of the objects the game takes, so draws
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

// Each returns what is wrong with the object's content, as the rest of a
// sentence that begins with the object's name, or nullptr.
const char *too_large_to_draw(const char *what, long w, long h) {
  if (w <= DRAWN_WIDTH_LIMIT && h <= DRAWN_HEIGHT_LIMIT) return nullptr;
  return tell("is too large: a %s of %ld x %ld pixels, where the game draws none beyond %ld x %ld",
              what, w, h, DRAWN_WIDTH_LIMIT, DRAWN_HEIGHT_LIMIT);
}

const char *glyph_size(long w, long h, const Limits &limits) {
  if (w > GLYPH_SIDE_LIMIT || h > GLYPH_SIDE_LIMIT)
    return tell(
        "is too large: a font glyph of %ld x %ld pixels, where the library holds none "
        "beyond %ld a side",
        w, h, GLYPH_SIDE_LIMIT);
  return limits.drawn ? too_large_to_draw("font glyph", w, h) : nullptr;
}

// A picture's size and pixels; `glyph` when it is one of a colour font's.
const char *picture(Reader &r, long depth, const Limits &limits, bool glyph = false) {
  long w, h;
  if (!r.u16(w) || !r.u16(h)) return "is damaged: a picture without its size";
  if (pixel_bytes(depth) == 0) return "is damaged: a picture of an unknown colour depth";
  if (const char *problem = glyph          ? glyph_size(w, h, limits)
                            : limits.drawn ? too_large_to_draw("picture", w, h)
                                           : nullptr)
    return problem;
  if (!r.skip(w * h * pixel_bytes(depth)))
    return "is damaged: a picture whose pixels are cut short";
  return nullptr;
}

const char *stored_picture(Reader &r, const Limits &limits) {
  long depth;
  if (!r.s16(depth)) return "is damaged: a picture without its colour depth";
  return picture(r, depth, limits);
}

// The loader writes an RLE sprite's rows into a block of the stated size
// with no bound, and drawing trusts every row to be as wide as the sprite.
const char *rle_sprite(Reader &r, const Limits &limits) {
  long depth, w, h, size;
  if (!r.s16(depth) || !r.u16(w) || !r.u16(h) || !r.s32(size))
    return "is damaged: an RLE sprite without its header";
  // Bytes of a count or row end, and of a pixel, as stored; every entry
  // takes `held` bytes once loaded. 8-bit sprites are kept as stored.
  long unit, pixel, held, row_end;
  switch (depth) {
    case 8:
      unit = pixel = held = 1;
      row_end = RLE_END_8;
      break;
    case 15:
    case 16:
      unit = pixel = held = 2;
      row_end = RLE_END_16;
      break;
    case 24:
    case 32:
      unit = held = 4;
      pixel = 3;
      row_end = RLE_END_32;
      break;
    case -32:
      unit = pixel = held = 4;
      row_end = RLE_END_32;
      break;
    default: return "is damaged: an RLE sprite of an unknown colour depth";
  }
  if (limits.drawn)
    if (const char *problem = too_large_to_draw("picture", w, h)) return problem;
  const char *bad_rows = "is damaged: an RLE sprite whose rows do not match its size";
  if (size < 0) return bad_rows;
  long loaded = 0;
  for (long y = 0; y < h; ++y) {
    long pixels = 0;
    for (;;) {
      long c;
      if (!r.number(c, static_cast<int>(unit), true, unit > 1))
        return "is damaged: an RLE sprite whose rows are cut short";
      // The row end compares as an unsigned value.
      const long mask = unit == 4 ? 0xFFFFFFFFl : unit == 2 ? 0xFFFFl : 0xFFl;
      loaded += held;
      if ((c & mask) == row_end) break;
      if (c < 0) {
        pixels -= c;
      } else {
        if (!r.skip(c * pixel)) return "is damaged: an RLE sprite whose rows are cut short";
        pixels += c;
        loaded += c * held;
      }
      if (pixels > w || loaded > size) return bad_rows;
    }
    if (pixels != w) return bad_rows;
  }
  if (loaded != size) return bad_rows;
  return nullptr;
}

const char *sound(Reader &r) {
  long bits, rate, length;
  if (!r.s16(bits) || !r.u16(rate) || !r.s32(length))
    return "is damaged: a sound without its header";
  // Negative bits mean stereo.
  const long channels = bits < 0 ? 2 : 1;
  if (bits < 0) bits = -bits;
  if (bits != 8 && bits != 16) return "is damaged: a sound of an unknown sample size";
  if (length < 0 || !r.skip(length * (bits / 8) * channels))
    return "is damaged: a sound whose samples are cut short";
  return nullptr;
}

// The glyphs of one range, first to last: the library allocates room for
// all of them before it reads one, so they must all be there.
const char *font_range(Reader &r, long depth, const Limits &limits) {
  long first, last;
  if (!r.s32(first) || !r.s32(last)) return "is damaged: a font whose ranges are cut short";
  if (last < first - 1 || last == INT32_MAX)
    return "is damaged: a font with a character range that runs backwards";
  // The depth matters only to glyphs: an empty range of any depth loads.
  if (last >= first && depth != MONO_RANGE && pixel_bytes(depth) == 0)
    return "is damaged: a font of an unknown colour depth";
  for (long c = first; c <= last; ++c) {
    if (depth == MONO_RANGE) {
      long w, h;
      if (!r.u16(w) || !r.u16(h)) return "is damaged: a font whose glyphs are cut short";
      // The library draws a row of a mono glyph until it has drawn `w`
      // pixels, counting from the first: with none, it runs off the screen.
      if (w == 0 && h > 0) return "is damaged: a font glyph with rows but no width";
      if (const char *problem = glyph_size(w, h, limits)) return problem;
      if (!r.skip((w + 7) / 8 * h)) return "is damaged: a font whose glyphs are cut short";
    } else if (const char *problem = picture(r, depth, limits, true)) {
      return problem;
    }
  }
  return nullptr;
}

const char *font(Reader &r, const Limits &limits) {
  long kind;
  if (!r.s16(kind)) return "is damaged: a font without its header";
  if (kind > 0) {
    // Glyphs eight pixels wide, a byte a row.
    if (const char *problem = glyph_size(8, kind, limits)) return problem;
    if (!r.skip(OLD_FONT_GLYPHS * kind)) return "is damaged: a font whose glyphs are cut short";
    return nullptr;
  }
  if (kind < 0) {
    // Up to 224 glyphs of 8-bit pixels, read until the object ends.
    for (long c = 0; c < OLD_FONT_GLYPHS && r.left > 0; ++c) {
      const char *problem = picture(r, 8, limits, true);
      // A size past a limit is told as such; anything else is a cut.
      if (problem == detail) return problem;
      if (problem) return "is damaged: a font whose glyphs are cut short";
    }
    return nullptr;
  }
  long ranges;
  if (!r.u16(ranges)) return "is damaged: a font without its header";
  if (ranges == 0) return "is damaged: a font with no character ranges";
  bool first_mono = false;
  for (long i = 0; i < ranges; ++i) {
    long depth;
    if (!r.u8(depth)) return "is damaged: a font whose ranges are cut short";
    if (depth == OLD_MONO_RANGE) depth = MONO_RANGE;
    if (depth == OLD_COLOUR_RANGE) depth = 8;
    // Empty ranges count too: the last range's kind is taken for them all.
    const bool mono = depth == MONO_RANGE;
    if (i == 0) first_mono = mono;
    if (mono != first_mono) return "is damaged: a font whose ranges mix mono and colour glyphs";
    if (const char *problem = font_range(r, depth, limits)) return problem;
  }
  return nullptr;
}

const char *music(Reader &r) {
  long divisions;
  if (!r.s16(divisions)) return "is damaged: a music piece without its header";
  // MIDI_TRACKS is the library's own count of stored tracks.
  for (long t = 0; t < MIDI_TRACKS; ++t) {
    long length;
    if (!r.s32(length) || !r.skip(length))
      return "is damaged: a music piece whose tracks are cut short";
  }
  return nullptr;
}

const char *objects(Reader &r, long count, int depth, const char *prefix);

// The content of one object, `r` limited to its bytes. A full reason.
const char *content(Reader &r, long type, int depth, const char *name, const Limits &limits) {
  const char *problem = nullptr;
  switch (type) {
    case DAT_BITMAP:
    case DAT_C_SPRITE:
    case DAT_XC_SPRITE: problem = stored_picture(r, limits); break;
    case DAT_RLE_SPRITE: problem = rle_sprite(r, limits); break;
    case DAT_SAMPLE: problem = sound(r); break;
    case DAT_FONT: problem = font(r, limits); break;
    case DAT_MIDI: problem = music(r); break;
    case DAT_PALETTE:
      // Kept as plain bytes by the library; the game reads 256 colours from it.
      if (r.left < PALETTE_BYTES) problem = "is damaged: a palette cut short";
      break;
    case DAT_FILE: {
      if (depth + 1 >= NESTING_LIMIT) return say("object %s nests datafiles too deep", name);
      long count;
      if (!r.s32(count) || count < 0) {
        problem = "is damaged: a datafile with a damaged object count";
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
  return say("object %s %s", name, problem);
}

const char *ends_early(const Reader &r, const char *name) {
  if (r.source->ended) return say("the file ends inside object %s: it is truncated", name);
  return say("object %s runs past the end of the datafile holding it", name);
}

// The properties an object starts with, read up to its type, in `type`. A
// full reason, or nullptr.
const char *read_type(Reader &r, const char *name, long &type) {
  long properties = 0;
  for (;;) {
    if (!r.s32(type)) return ends_early(r, name);
    if (type != DAT_PROPERTY) return nullptr;
    if (++properties > PROPERTY_LIMIT)
      return say(
          "object %s has more than %ld properties, which would take the library minutes "
          "to load",
          name, PROPERTY_LIMIT);
    long property, size;
    if (!r.s32(property) || !r.s32(size)) return ends_early(r, name);
    if (size < 0) return say("object %s is damaged: a property of negative size", name);
    // The library's list of properties would end there, and the property
    // and those after it would never be freed.
    if (property == DAT_END)
      return say("object %s is damaged: a property with the end marker for its type", name);
    if (!r.skip(size)) return ends_early(r, name);
  }
}

// The content of an object compressed on its own: `packed` limited to its
// stored bytes, `size` what they unpack to. A full reason, or nullptr.
const char *unpacked_content(Reader &packed, long size, long type, int depth, const char *name,
                             const Limits &limits) {
  Unpacker unpacker(packed);
  if (!unpacker.file()) return say("object %s cannot be unpacked: out of memory", name);
  Source source{unpacker.file()};
  Reader inner{&source, size};
  const char *why = content(inner, type, depth, name, limits);
  if (!why && !inner.skip(inner.left)) why = ends_early(inner, name);
  if (unpacker.refers_to_unwritten())
    return say("object %s is damaged: its compressed data refers to bytes not yet unpacked", name);
  if (why) {
    if (packed.source->ended) return say("the file ends inside object %s: it is truncated", name);
    if (source.ended) return say("object %s is damaged: its compressed data ends early", name);
    return why;
  }
  // The library reads the next object from where the unpacking stopped,
  // not from where the stated size ends.
  if (packed.left != 0)
    return say("object %s is damaged: its compressed data goes on past its contents", name);
  return nullptr;
}

const char *objects(Reader &r, long count, int depth, const char *prefix) {
  for (long i = 0; i < count; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "%.60s%ld", prefix, i);
    long type;
    if (const char *why = read_type(r, name, type)) return why;
    // The library's end marker read as a type sends it to a loader that does not exist.
    if (type == DAT_END) return say("object %s is damaged: it has no type", name);
    long stored, unpacked;
    if (!r.s32(stored) || !r.s32(unpacked)) return ends_early(r, name);
    const bool compressed = unpacked < 0;
    if (!compressed && stored != unpacked)
      return say("object %s is damaged: its two sizes disagree", name);
    if (stored < 0) return say("object %s is damaged: a negative size", name);
    if (stored > r.left) return say("object %s runs past the end of the datafile holding it", name);
    Limits limits;
    limits.drawn = depth == 0 && i < GD_COUNT;
    Reader packed{r.source, stored};
    if (const char *why = compressed
                              ? unpacked_content(packed, -unpacked, type, depth, name, limits)
                              : content(packed, type, depth, name, limits))
      return why;
    if (!packed.skip(packed.left)) return ends_early(packed, name);
    r.left -= stored;
  }
  return nullptr;
}

}  // namespace

const char *check_datafile_layout(const char *path) {
  // Looked at before opening: opening a FIFO waits for a writer for ever.
  std::string error;
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::missing) return "file not found";
  if (kind == FileKind::unknown) return say("cannot open it: %s", error.c_str());
  if (kind != FileKind::regular) return say("it is %s, not a regular file", file_kind_name(kind));
  // Judged by its size before a byte is read: the library's loader would
  // hold the whole of it.
  std::string bytes;
  const FileRead read = read_regular_file(path, MAX_DATAFILE_BYTES, bytes, error);
  if (read == FileRead::too_long)
    return say("it is larger than %zu MB, which no datafile of this game is",
               MAX_DATAFILE_BYTES >> 20);
  if (read == FileRead::failed) return say("cannot open it: %s", error.c_str());
  if (bytes.empty()) return "the file is empty";

  if (packed_whole_refers_to_unwritten(bytes))
    return "the file is damaged: its compressed data refers to bytes not yet unpacked";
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
