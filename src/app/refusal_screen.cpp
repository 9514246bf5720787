#include "app/refusal_screen.h"

#include <algorithm>
#include <cstdio>

#include <allegro.h>

#include "app/world_layout.h"
#include "app/world_sending.h"
#include "assets/resources.h"
#include "base/geometry.h"
#include "base/input.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "screen/text.h"

namespace {

std::string formatted(const char *format, const std::string &text) {
  char line[256];
  std::snprintf(line, sizeof line, format, text.c_str());
  return line;
}

// The refusals from `first` up to `end`.
void draw_page(const std::vector<Refusal> &refusals, std::size_t first, std::size_t end,
               const std::string &kept_line, const Pointer &pointer) {
  clear_bitmap(back_buffer);
  draw_score_line(back_buffer);
  textout_centre_ex(back_buffer, game_font, REFUSED_TITLE, CENTRE_X, REFUSED_TITLE_Y, score_colour,
                    -1);
  textout_centre_ex(back_buffer, game_font, REFUSED_ASK, CENTRE_X, REFUSED_ASK_Y, text_colour, -1);
  for (std::size_t i = first; i < end; ++i) {
    const int y = REFUSAL_FIRST_Y + static_cast<int>(i - first) * REFUSAL_HEIGHT;
    textout_centre_ex(back_buffer, game_font, formatted(REFUSAL_GAME, refusals[i].when).c_str(),
                      CENTRE_X, y, score_colour, -1);
    const std::vector<std::string> lines = wrap_lines(refusals[i].reason, REFUSAL_REASON_LINES);
    for (std::size_t l = 0; l < lines.size(); ++l)
      textout_centre_ex(back_buffer, game_font, lines[l].c_str(), CENTRE_X,
                        y + static_cast<int>(l + 1) * REFUSAL_LINE_HEIGHT, text_colour, -1);
  }
  textout_centre_ex(back_buffer, game_font, kept_line.c_str(), CENTRE_X, REFUSED_KEPT_Y,
                    text_colour, -1);
  textout_centre_ex(back_buffer, game_font, REFUSED_KEYS, CENTRE_X, REFUSED_KEYS_Y, text_colour,
                    -1);
  draw_sprite(back_buffer, pointer_sprite, pointer.x - pointer_sprite->w / 2,
              pointer.y - pointer_sprite->h / 2);
  present_frame();
}

}  // namespace

void show_refusals(const std::vector<Refusal> &refusals, const std::string &refused_folder) {
  const std::string kept_line = fit_line(formatted(REFUSED_KEPT, refused_folder));
  for (std::size_t first = 0; first < refusals.size(); first += REFUSALS_A_PAGE) {
    // What ended the screen before chooses nothing here, nor does Escape or
    // a button still held from it until let go.
    forget_presses();
    AnyPress press;
    const std::size_t end = std::min(refusals.size(), first + REFUSALS_A_PAGE);
    bool marked = false;
    for (;;) {
      const Input input = read_input();
      const Strokes strokes = take_strokes();
      draw_page(refusals, first, end, kept_line, input.pointer);
      answer_controls();
      // Seen once its page has been drawn.
      if (!marked) {
        for (std::size_t i = first; i < end; ++i) refusal_shown(refusals[i]);
        marked = true;
      }
      if (close_requested) return;
      if (press.ends(input, strokes)) break;
    }
  }
}
