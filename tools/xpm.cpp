/*
 * Turns a canvas into the C source of an XPM image array. One pass over the pixels gives each
 * distinct 24-bit colour a code and builds the rows in memory. Output starts only afterwards,
 * because the XPM header states the colour count ahead of the palette and rows.
 */
#include "xpm.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

namespace gen {

namespace {

// Characters that may stand for a colour inside a C string literal.
const std::string CODE_CHARS =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.#@$%&*+-=;:<>~^/|";
// Two characters a pixel cover far more colours than a 32x32 icon can hold.
constexpr int CHARS_PER_PIXEL = 2;
// A space is not in CODE_CHARS, so this cannot collide with a colour's code.
const std::string TRANSPARENT_CODE = "  ";
constexpr double MIN_ALPHA = 0.5;

// Writes n as two base-80 digits: 85 gives "15". Codes repeat from n = 6400 on.
std::string code_for(size_t n) {
  const size_t base = CODE_CHARS.size();
  return std::string(1, CODE_CHARS[(n / base) % base]) + CODE_CHARS[n % base];
}

// Clamping keeps each channel within its eight bits of the packed key: 1.2 rounds to 306, then
// becomes 255.
int to_byte(double v) {
  const long b = std::lround(v * 255.0);
  return static_cast<int>(b < 0 ? 0 : b > 255 ? 255 : b);
}

}  // namespace

bool write_xpm(const std::string &path, const std::string &name, const Canvas &picture) {
  std::map<unsigned, std::string> codes;  // 0xRRGGBB -> code
  std::vector<std::string> rows;
  bool any_transparent = false;
  for (int y = 0; y < picture.height(); ++y) {
    std::string row;
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.alpha_at(x, y) < MIN_ALPHA) {
        row += TRANSPARENT_CODE;
        any_transparent = true;
        continue;
      }
      const Rgb c = picture.colour_at(x, y);  // as seen over black
      const unsigned key = (to_byte(c.r) << 16) | (to_byte(c.g) << 8) | to_byte(c.b);
      auto it = codes.find(key);
      // The map's size before insertion is the next unused code number.
      if (it == codes.end()) it = codes.emplace(key, code_for(codes.size())).first;
      row += it->second;
    }
    rows.push_back(row);
  }

  std::ofstream out(path);
  if (!out) return false;
  out << "/* XPM */\n";
  out << "/* The window icon, drawn by the asset generator. */\n";
  out << "static const char *" << name << "[] = {\n";
  out << "\"" << picture.width() << " " << picture.height() << " "
      << codes.size() + (any_transparent ? 1 : 0) << " " << CHARS_PER_PIXEL << "\",\n";
  if (any_transparent) out << "\"" << TRANSPARENT_CODE << " c None\",\n";
  // Entries come out in colour order, not code order; each line carries its own code.
  for (const auto &entry : codes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", entry.first);
    out << "\"" << entry.second << " c #" << hex << "\",\n";
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    out << "\"" << rows[i] << "\"" << (i + 1 < rows.size() ? "," : "") << "\n";
  }
  out << "};\n";
  return static_cast<bool>(out);
}

}  // namespace gen
