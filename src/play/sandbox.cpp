#include "play/sandbox.h"

#include <allegro.h>

#include "base/clock.h"
#include "base/random.h"
#include "base/rules_math.h"
#include "fx/particles.h"
#include "objects/score_hint.h"
#include "play/demo.h"
#include "screen/canvas.h"
#include "screen/unseen_frame.h"
#include "storage/record.h"
#include "storage/settings.h"

namespace {

// Its own score hints, so none of its numbers floats into the player's game.
ScoreHint sandbox_hints[SCORE_HINT_COUNT];

// The random source takes no argument: it steps the running game's state.
unsigned long *random_state = nullptr;
int sandbox_rand() { return game_rand_from(*random_state); }

void no_rest(unsigned) {}

// Everything of the player's that a game reads or writes, as it stood
// before, put back on destruction in the opposite order.
class PlayersThings {
public:
  PlayersThings()
      : score_(score),
        hiscore_(hiscore),
        fps_(settings.fps),
        rules_(rules_in_play()),
        random_(set_random_source(sandbox_rand)),
        rest_(set_rest_hook(nullptr)),
        pointer_(set_pointer_source(nullptr)),
        tap_(reading_tap),
        game_(current_game),
        label_(replay_label) {
    set_rest_hook(rest_);
  }
  ~PlayersThings() {
    replay_label = label_;
    current_game = game_;
    reading_tap = tap_;
    set_pointer_source(pointer_);
    set_rest_hook(rest_);
    set_random_source(random_);
    play_by_rules(rules_);
    settings.fps = fps_;
    hiscore = hiscore_;
    score = score_;
  }
  PlayersThings(const PlayersThings &) = delete;
  PlayersThings &operator=(const PlayersThings &) = delete;

private:
  int score_;
  int hiscore_;
  int fps_;
  int rules_;
  RandomSource random_;
  RestHook rest_;
  PointerSource pointer_;
  ReadingTap *tap_;
  const Game *game_;
  const char *label_;
};

// A game played without a window draws into the unseen frame, as its screen
// and its back buffer, and the player's come back after it. A game the
// player sees keeps the screen: a switch to fullscreen during it opens a new
// one, which the player's screen then is.
class UnseenScreen {
public:
  explicit UnseenScreen(bool unseen)
      : frame_(unseen ? unseen_frame() : nullptr), screen_(screen), back_buffer_(back_buffer) {
    if (frame_) back_buffer = screen = frame_;
  }
  ~UnseenScreen() {
    if (!frame_) return;
    back_buffer = back_buffer_;
    screen = screen_;
  }
  UnseenScreen(const UnseenScreen &) = delete;
  UnseenScreen &operator=(const UnseenScreen &) = delete;

private:
  BITMAP *frame_;
  BITMAP *screen_;
  BITMAP *back_buffer_;
};

}  // namespace

GameResult play_sandboxed(const SandboxedGame &how) {
  GameResult result{};
  {
    const PlayersThings players;
    random_state = how.random_state;
    const UnseenScreen unseen(how.unseen);
    play_by_rules(how.rules != 0 ? how.rules : RULES_VERSION);
    if (how.own_pace) settings.fps = 0;
    if (how.unseen) set_rest_hook(no_rest);
    if (how.label) replay_label = how.label;
    set_pointer_source(how.pointer);
    for (ScoreHint &hint : sandbox_hints) hint.active = false;
    reading_tap = how.tap;
    result = play_game(sandbox_hints, how.demo, /*replay=*/!how.demo, how.unseen);
    reading_tap = nullptr;
    random_state = nullptr;
  }
  // The player's screen comes back without the game's trail.
  particles->clear();
  return result;
}
