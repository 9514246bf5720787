#include "screen/text.h"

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
  if (is_unseen(dest)) return;
  char text[TEXT_SIZE];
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

std::string fit_line(const std::string &text) {
  constexpr int MARGIN = 16;  // px each side
  constexpr int ROOM = SCREEN_WIDTH - 2 * MARGIN;
  if (text_length(game_font, text.c_str()) <= ROOM) return text;
  std::string cut = text;
  while (!cut.empty() && text_length(game_font, (cut + "...").c_str()) > ROOM) cut.pop_back();
  return cut + "...";
}
