#include "screen/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <allegro.h>

#include "assets/resources.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "screen/canvas.h"
#include "screen/unseen_frame.h"
#include "storage/record.h"

namespace {

constexpr int TEXT_SIZE = 256;  // bytes: longer than any line of the game

}  // namespace

void draw_hud_text(BITMAP *dest, int slot, int value) {
  // `slot` indexes the table directly, so it must name an entry, and that entry's format must suit
  // the one int passed.
  const HudText &text = HUD_TEXTS[slot];
  print_text(dest, text.x, HUD_Y, text.score_ink ? score_colour : text_colour, text.format, value);
}

void draw_score_line(BITMAP *dest) {
  draw_hud_text(dest, HUD_SCORE, score);
  draw_hud_text(dest, HUD_HI, hiscore);
}

namespace {

void print_formatted(BITMAP *dest, int x, int y, int colour, bool centred, const char *format,
                     va_list args) {
  // Leaving before the formatting spares an unseen frame that cost too.
  if (is_unseen(dest)) return;
  char text[TEXT_SIZE];
  // A longer text is cut to 255 characters and the closing zero.
  std::vsnprintf(text, sizeof text, format, args);
  if (centred) {
    textout_centre(dest, game_font, text, x, y, colour);
  } else {
    textout(dest, game_font, text, x, y, colour);
  }
}

}  // namespace

void print_text(BITMAP *dest, int x, int y, int colour, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_formatted(dest, x, y, colour, false, format, args);
  va_end(args);
}

void print_text_centre(BITMAP *dest, int x, int y, int colour, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_formatted(dest, x, y, colour, true, format, args);
  va_end(args);
}

namespace {

constexpr int MARGIN = 16;  // px each side of a line from outside
constexpr int ROOM = SCREEN_WIDTH - 2 * MARGIN;

}  // namespace

std::string fit_line(const std::string &text) {
  if (text_length(game_font, text.c_str()) <= ROOM) return text;
  std::string cut = text;
  while (!cut.empty() && text_length(game_font, (cut + "...").c_str()) > ROOM) cut.pop_back();
  return cut + "...";
}

std::vector<std::string> wrap_lines(const std::string &text, int most) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const auto fits = [](const std::string &line) {
    return text_length(game_font, line.c_str()) <= ROOM;
  };
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < words.size() && most > 0; ++i) {
    if (static_cast<int>(lines.size()) == most - 1) {
      // The last line there is room for: the rest, cut when it does not fit.
      for (std::size_t j = i; j < words.size(); ++j) line += (line.empty() ? "" : " ") + words[j];
      break;
    }
    const std::string longer = line.empty() ? words[i] : line + " " + words[i];
    if (fits(longer)) {
      line = longer;
    } else if (line.empty()) {
      lines.push_back(fit_line(words[i]));  // a word as wide as the screen alone
    } else {
      lines.push_back(line);
      line.clear();
      --i;
    }
  }
  if (!line.empty()) lines.push_back(fit_line(line));
  return lines;
}
