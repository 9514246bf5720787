#include "app/best_games_screen.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <allegro.h>

#include "app/best_games.h"
#include "app/replays.h"
#include "app/world_layout.h"
#include "app/world_page.h"
#include "app/world_sending.h"
#include "assets/resources.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "base/input.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "screen/text.h"
#include "storage/record.h"
#include "storage/settings.h"
#include "world/errand.h"
#include "world/world_api.h"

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

void draw_pointer(const Pointer &pointer) {
  draw_sprite(back_buffer, pointer_sprite, pointer.x - pointer_sprite->w / 2,
              pointer.y - pointer_sprite->h / 2);
}

// The text that turns to the other page, when there is a world table.
void draw_turn(const char *text) {
  textout_right_ex(back_buffer, game_font, text, TURN_X, TURN_Y, score_colour, -1);
}

bool on_turn(const Pointer &at, const char *text) {
  const int left = TURN_X - text_length(game_font, text) - TURN_REACH;
  const int bottom = TURN_Y + text_height(game_font) + TURN_REACH;
  return at.x >= left && at.x <= TURN_X + TURN_REACH && at.y >= TURN_Y - TURN_REACH &&
         at.y <= bottom;
}

void draw_table(const std::vector<ScoreRow> &rows, int hovered, const Pointer &pointer,
                bool world) {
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
  if (world) draw_turn(TO_WORLD);
  draw_pointer(pointer);
  present_frame();
}

// The world table's page: what it last fetched, the fetch and the download
// in flight beside the screen, and its status line.
class WorldView {
public:
  explicit WorldView(const std::string &server) : client_(server, world_transport()) {}

  // Turned to: fetched again, the last answer shown meanwhile.
  void open() {
    if (fetch_.busy()) return;
    WorldClient client = client_;
    fetch_.start([client]() mutable { return fetch_own_standing(client); });
  }

  // Once a frame: takes what came. True, with `replay`, when a replay came
  // to be watched.
  bool step(std::vector<std::uint8_t> &replay, std::string &name) {
    WorldFetch fetched;
    if (fetch_.take(fetched)) {
      if (fetched.call.reply == Reply::done) {
        standing_ = fetched.standing;
        offline_.clear();
        char when[16] = "?";
        const std::time_t at = static_cast<std::time_t>(wall_clock_now());
        if (const std::tm *local = std::localtime(&at))
          std::strftime(when, sizeof when, "%H:%M:%S", local);
        fetched_at_ = when;
      } else {
        offline_ = fetched.call.why;
      }
    }
    WorldReplay came;
    if (download_.take(came)) {
      if (came.call.reply == Reply::done) {
        replay = std::move(came.bytes);
        name = "replay " + std::to_string(downloading_) + " of " + client_.server();
        replay_line_.clear();
        return true;
      }
      replay_line_ = "Cannot play replay " + std::to_string(downloading_) + ": " + came.call.why;
    }
    return false;
  }

  int rows() const { return static_cast<int>(standing_.best.size()); }

  void choose(int row) {
    if (download_.busy() || row < 0 || row >= rows()) return;
    const WorldRow chosen = standing_.best[row];
    downloading_ = chosen.replay;
    char line[64];
    std::snprintf(line, sizeof line, WORLD_DOWNLOADING, static_cast<int>(chosen.replay));
    replay_line_ = line;
    WorldClient client = client_;
    download_.start([client, chosen]() mutable { return fetch_replay(client, chosen); });
  }

  std::string status() const {
    if (!replay_line_.empty()) return replay_line_;
    if (fetch_.busy()) return WORLD_LOADING;
    char line[512];
    if (!offline_.empty()) {
      std::snprintf(line, sizeof line, WORLD_OFFLINE, offline_.c_str());
      return line;
    }
    std::snprintf(line, sizeof line, WORLD_FETCHED, fetched_at_.c_str());
    return line;
  }

  void draw(int hovered, const Pointer &pointer) const {
    clear_bitmap(back_buffer);
    draw_score_line(back_buffer);
    textout_centre_ex(back_buffer, game_font, WORLD_TITLE, CENTRE_X, SCORES_TITLE_Y, score_colour,
                      -1);
    draw_turn(TO_LOCAL);
    textout_centre_ex(back_buffer, game_font, fit_line(status()).c_str(), CENTRE_X, WORLD_STATUS_Y,
                      text_colour, -1);
    const bool fetched = !fetched_at_.empty();
    if (fetched && standing_.best.empty())
      textout_centre_ex(back_buffer, game_font, WORLD_EMPTY, CENTRE_X, CENTRE_Y, text_colour, -1);
    if (!standing_.best.empty())
      for (const ScoreColumnSpot &column : WORLD_COLUMNS)
        draw_at(back_buffer, column, SCORES_HEAD_Y, text_colour, column.head);
    for (int i = 0; i < rows(); ++i) {
      const WorldRow &row = standing_.best[i];
      const int y = SCORES_FIRST_ROW_Y + i * SCORES_ROW_STEP;
      const bool own = !standing_.name.empty() && row.rank == standing_.rank;
      const int ink = i == hovered || own ? score_colour : text_colour;
      char rank[16], score_text[16], level[16];
      std::snprintf(rank, sizeof rank, "%d.", row.rank);
      std::snprintf(score_text, sizeof score_text, "%d", row.score);
      std::snprintf(level, sizeof level, "%d", row.level);
      draw_at(back_buffer, WORLD_COLUMNS[SCORES_RANK], y, ink, rank);
      draw_at(back_buffer, WORLD_COLUMNS[SCORES_SCORE], y, ink, score_text);
      draw_at(back_buffer, WORLD_COLUMNS[SCORES_LEVEL], y, ink, level);
      draw_at(back_buffer, WORLD_COLUMNS[SCORES_PLAYED], y, ink, row.name.c_str());
      draw_at(back_buffer, WORLD_COLUMNS[SCORES_LENGTH], y, ink,
              length_text(row.length_ms).c_str());
    }
    if (fetched)
      textout_centre_ex(back_buffer, game_font, own_line(standing_).c_str(), CENTRE_X, WORLD_OWN_Y,
                        score_colour, -1);
    if (!standing_.best.empty())
      textout_centre_ex(back_buffer, game_font, SCORES_FOOT, CENTRE_X, SCORES_FOOT_Y, text_colour,
                        -1);
    draw_pointer(pointer);
    present_frame();
  }

private:
  WorldClient client_;
  Errand<WorldFetch> fetch_;
  Errand<WorldReplay> download_;
  WorldStanding standing_;
  std::string fetched_at_;  // "" until the first answer
  std::string offline_;     // why the last fetch failed
  std::string replay_line_;
  std::int64_t downloading_ = 0;
};

}  // namespace

std::string own_line(const WorldStanding &standing) {
  if (standing.name.empty()) return WORLD_NO_NAME;
  char line[128];
  if (standing.rank > 0)
    std::snprintf(line, sizeof line, WORLD_OWN_RANK, standing.name.c_str(), standing.rank,
                  standing.best_score);
  else if (standing.beyond)
    std::snprintf(line, sizeof line, WORLD_OWN_BEYOND, standing.name.c_str(),
                  MOST_RANK_PAGES * TABLE_PAGE_SIZE);
  else
    std::snprintf(line, sizeof line, WORLD_OWN_NONE, standing.name.c_str());
  return line;
}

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
  // The world table's page, when there is a world table.
  std::unique_ptr<WorldView> world;
  if (!settings.server.empty()) world = std::make_unique<WorldView>(settings.server);
  bool on_world = false;
  // What ended the screen before (a key, a click) chooses nothing here, nor
  // does Escape or a button still held from it until let go.
  forget_presses();
  AnyPress press;
  for (;;) {
    const double now = now_seconds();
    const Input input = read_input();
    const Strokes strokes = take_strokes();
    std::vector<std::uint8_t> replay;
    std::string replay_name;
    const bool came = world && world->step(replay, replay_name);
    const int shown = on_world ? world->rows() : count;
    const int hovered = score_row_at(input.pointer.x, input.pointer.y, shown);
    if (on_world)
      world->draw(hovered, input.pointer);
    else
      draw_table(rows, hovered, input.pointer, world != nullptr);
    answer_controls();
    if (close_requested) return;

    if (came && on_world) {
      watch_replay_bytes(replay, replay_name);
      forget_presses();
      press.held = true;
      continue;
    }
    if (world && (strokes.has(KEY_W) || strokes.has(KEY_TAB) ||
                  (input.clicked && on_turn(input.pointer, on_world ? TO_LOCAL : TO_WORLD)))) {
      on_world = !on_world;
      if (on_world) world->open();
      attract = false;
      continue;
    }
    int watch = row_of_key(strokes);
    if (watch < 0 && input.clicked) watch = hovered;
    if (on_world && watch >= 0 && watch < shown) {
      world->choose(watch);
      continue;
    }
    if (!on_world && watch >= 0 && watch < count && rows[watch].game) {
      watch_replay(row_replay_path(rows[watch]));
      // The key that ended the replay goes back to the table, not past it.
      forget_presses();
      press.held = true;
      attract = false;
      continue;
    }
    if (press.ends(input, strokes)) return;
    // Shown by the attract cycle, the table gives way to the player's
    // first move, as the demo before it does.
    if (attract) {
      const Hands hands = read_hands();
      if (hands.x != hands_at_start.x || hands.y != hands_at_start.y) return;
      if (now >= goes_back_at) return;
    }
  }
}
