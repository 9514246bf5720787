#include "screen/notice.h"

#include <cstdio>

#include <allegro.h>

#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/hud.h"
#include "screen/canvas.h"

namespace {

constexpr int NOTICE_MARGIN = 4;  // px left and right of its text
constexpr int NOTICE_TEXT_BYTES = 48;

char notice_text[NOTICE_TEXT_BYTES] = "";
double notice_until = 0.0;  // wall seconds
bool notice_drawn = false;  // the last copy drew a notice

}  // namespace

const char *current_notice() {
  return notice_text[0] != '\0' && wall_seconds() < notice_until ? notice_text : nullptr;
}

void show_notice(const char *text) {
  std::snprintf(notice_text, sizeof notice_text, "%s", text);
  notice_until = wall_seconds() + NOTICE_SECONDS;
}

void clear_notice() { notice_text[0] = '\0'; }

bool screen_out_of_date() { return (current_notice() != nullptr) != notice_drawn; }

const char *draw_notice(BITMAP *foot) {
  const char *text = foot && back_buffer->w == SCREEN_WIDTH ? current_notice() : nullptr;
  notice_drawn = text != nullptr;
  if (!text) return nullptr;
  blit(back_buffer, foot, 0, NOTICE_TOP, 0, 0, SCREEN_WIDTH, NOTICE_ROWS);
  const int half = text_length(game_font, text) / 2 + NOTICE_MARGIN;
  rectfill(foot, CENTRE_X - half, 0, CENTRE_X + half - 1, NOTICE_ROWS - 1, makecol(0, 0, 0));
  textout_centre_ex(foot, game_font, text, CENTRE_X, (NOTICE_ROWS - text_height(game_font)) / 2,
                    text_colour, -1);
  return text;
}
