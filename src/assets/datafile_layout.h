#pragma once
#include <cstddef>

#include "base/geometry.h"

// Why the file at `path` cannot safely be handed to load_datafile, or nullptr
// when it can. The library believes every count and size a datafile states:
// a truncated or damaged file makes it call through a null pointer, free a
// block twice or loop for billions of reads. So the file's layout is walked
// first, object by object, through the library's own packfile reader (which
// undoes whole-file compression) and its own unpacker (for objects compressed
// one by one), and every size it states must be there. Beyond that only
// sizes are judged: what the library cannot hold, and what the game cannot
// draw. Whether the objects suit the game is check_datafile's business,
// after loading.
const char *check_datafile_layout(const char *path);

// The game's own datafile is a few hundred KB; the library's loader holds
// the whole of one in memory, so a larger file is refused before it is read.
constexpr std::size_t MAX_DATAFILE_BYTES = std::size_t{32} << 20;
// The library keeps a glyph's width and height in 16-bit fields: a larger
// glyph wraps, and the loader then writes past the block it allocated.
constexpr long GLYPH_SIDE_LIMIT = 32767;  // px, in every font of the file
// The pictures and glyphs the game draws (the objects it takes, by index):
// four screens each way is more than a 640 x 480 game can show, and keeps
// every size product in an int and every corner of a rotated sprite within
// the library's fixed-point range.
constexpr long DRAWN_WIDTH_LIMIT = 4 * SCREEN_WIDTH;    // px
constexpr long DRAWN_HEIGHT_LIMIT = 4 * SCREEN_HEIGHT;  // px
// The library's loader takes a time that grows with the square of an
// object's properties (300,000 took 30 s); its tools write a handful.
constexpr long PROPERTY_LIMIT = 256;  // per object
// Datafiles inside datafiles: the game's own has none, and a deep chain of
// them is only ever damage.
constexpr int NESTING_LIMIT = 8;  // datafiles one inside another, the file itself counted
