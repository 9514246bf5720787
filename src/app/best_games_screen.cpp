#include "app/best_games_screen.h"

#include <cstdio>
#include <vector>

#include <allegro.h>

#include "app/best_games.h"
#include "app/replays.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/input.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "screen/text.h"
#include "storage/record.h"

namespace {

// The key that watches each row's game: 1 to 9, then 0 for the tenth, on
// the main keys or the keypad.
int row_of_key(const Strokes &strokes) {
  for (int row = 0; row < SCORE_TABLE_SIZE; ++row) {
    const int digit = (row + 1) % 10;
    if (strokes.has(KEY_0 + digit) || strokes.has(KEY_0_PAD + digit)) return row;
  }
  return -1;
}

void draw_at(BITMAP *dest, const ScoreColumnSpot &column, int y, int colour, const char *text) {
  if (column.right) {
    textout_right_ex(dest, game_font, text, column.x, y, colour, -1);
  } else {
    textout_ex(dest, game_font, text, column.x, y, colour, -1);
  }
}

void draw_table(const std::vector<ScoreRow> &rows, int hovered, const Pointer &pointer) {
  clear_bitmap(back_buffer);
  draw_score_line(back_buffer);
  textout_centre_ex(back_buffer, game_font, SCORES_TITLE, CENTRE_X, SCORES_TITLE_Y, score_colour,
                    -1);
  if (rows.empty()) {
    textout_centre_ex(back_buffer, game_font, SCORES_EMPTY, CENTRE_X, CENTRE_Y, text_colour, -1);
  } else {
    for (const ScoreColumnSpot &column : SCORE_COLUMNS)
      draw_at(back_buffer, column, SCORES_HEAD_Y, text_colour, column.head);
  }
  bool foreign = false;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const ScoreRow &row = rows[i];
    const int y = SCORES_FIRST_ROW_Y + i * SCORES_ROW_STEP;
    const int ink = i == hovered && row.game ? score_colour : text_colour;
    const RowTexts t = row_texts(row);
    char rank[8], score_text[16], played[32];
    std::snprintf(rank, sizeof rank, "%d.", row.rank);
    std::snprintf(score_text, sizeof score_text, "%d", row.score);
    std::snprintf(played, sizeof played, row.game ? "%s %s" : "%s", t.date, t.time);
    draw_at(back_buffer, SCORE_COLUMNS[SCORES_RANK], y, ink, rank);
    draw_at(back_buffer, SCORE_COLUMNS[SCORES_SCORE], y, ink, score_text);
    draw_at(back_buffer, SCORE_COLUMNS[SCORES_LEVEL], y, ink, t.level);
    draw_at(back_buffer, SCORE_COLUMNS[SCORES_PLAYED], y, ink, played);
    draw_at(back_buffer, SCORE_COLUMNS[SCORES_LENGTH], y, ink, t.length);
    if (row.other_rules || row.other_datafile) {
      foreign = true;
      textout_ex(back_buffer, game_font, SCORES_FOREIGN_MARK, SCORE_COLUMNS[SCORES_LENGTH].x + 6, y,
                 ink, -1);
    }
  }
  bool any_game = false;
  for (const ScoreRow &row : rows) any_game = any_game || row.game;
  if (any_game)
    textout_centre_ex(back_buffer, game_font, SCORES_FOOT, CENTRE_X, SCORES_FOOT_Y, text_colour,
                      -1);
  if (foreign)
    textout_centre_ex(back_buffer, game_font, SCORES_FOREIGN_NOTE, CENTRE_X,
                      SCORES_FOOT_Y + SCORES_ROW_STEP, text_colour, -1);
  draw_sprite(back_buffer, pointer_sprite, pointer.x - pointer_sprite->w / 2,
              pointer.y - pointer_sprite->h / 2);
  present_frame();
}

}  // namespace

int score_row_at(int x, int y, int rows) {
  if (x < 0 || x >= SCREEN_WIDTH) return -1;
  const int from_first = y - (SCORES_FIRST_ROW_Y - SCORES_ROW_REACH);
  if (from_first < 0) return -1;
  const int row = from_first / SCORES_ROW_STEP;
  return row < rows ? row : -1;
}

void show_scores(bool attract) {
  const std::vector<ScoreRow> rows = score_rows(hiscore);
  const int count = static_cast<int>(rows.size());
  const Hands hands_at_start = read_hands();
  double goes_back_at = now_seconds() + ATTRACT_SCORES_SECONDS;
  // What ended the screen before (a key, a click) chooses nothing here, nor
  // does Escape or a button still held from it until let go.
  forget_presses();
  bool held = true;
  for (;;) {
    const double now = now_seconds();
    const Input input = read_input();
    const Strokes strokes = take_strokes();
    const int hovered = score_row_at(input.pointer.x, input.pointer.y, count);
    draw_table(rows, hovered, input.pointer);
    answer_controls();
    if (close_requested) return;

    int watch = row_of_key(strokes);
    if (watch < 0 && input.clicked) watch = hovered;
    if (watch >= 0 && watch < count && rows[watch].game) {
      watch_replay(row_replay_path(rows[watch]));
      // The key that ended the replay goes back to the table, not past it.
      forget_presses();
      held = true;
      attract = false;
      continue;
    }
    if (held && input.pointer.buttons == 0 && !input.down(GAME_KEY_ESCAPE)) held = false;
    if (strokes.any() || input.clicked || (!held && escape_down(input))) return;
    // Shown by the attract cycle, the table gives way to the player's
    // first move, as the demo before it does.
    if (attract) {
      const Hands hands = read_hands();
      if (hands.x != hands_at_start.x || hands.y != hands_at_start.y) return;
      if (now >= goes_back_at) return;
    }
  }
}
