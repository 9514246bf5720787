#include "storage/replay_tap.h"

#include <algorithm>
#include <cstring>

#include "base/geometry.h"
#include "base/rules_math.h"

namespace {

constexpr int BUTTON_BITS = 3;  // the library's mouse_b: left, right, middle
constexpr int KEY_BITS = 4;     // the GameKey bits
constexpr unsigned KEY_MASK = (1u << KEY_BITS) - 1;
static_assert((GAME_KEY_ESCAPE | GAME_KEY_P | GAME_KEY_F1 | GAME_KEY_R) == KEY_MASK,
              "every key the game answers to has its bit in a recording");
constexpr int MAX_ZEROS = 62;  // of an Elias-gamma prefix: more is no number we wrote
// While a played-back game waits for its recorded pace, the viewer's Escape
// is looked for this often.
constexpr std::uint64_t PACE_STEP_MS = 50;

std::uint64_t zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// The library keeps the pointer in the window; a reading outside it is none
// a game can take.
Pointer on_screen(Pointer p) {
  p.x = std::clamp(p.x, 0, SCREEN_WIDTH - 1);
  p.y = std::clamp(p.y, 0, SCREEN_HEIGHT - 1);
  p.buttons &= (1 << BUTTON_BITS) - 1;
  return p;
}

bool is_on_screen(const Pointer &p) {
  return p.x >= 0 && p.x < SCREEN_WIDTH && p.y >= 0 && p.y < SCREEN_HEIGHT;
}

}  // namespace

// --- recording ------------------------------------------------------------------

ReplayRecorder::ReplayRecorder(std::size_t reserve) { bytes_.reserve(reserve); }

void ReplayRecorder::start(std::uint32_t seed) {
  bytes_.assign(REPLAY_HEADER_BYTES, 0);
  bits_in_last_ = 8;
  seed_ = seed;
  too_long_ = false;
  clock_seen_ = false;
  last_ms_ = first_ms_ = 0;
  last_step_ = 0;
  last_input_ = Input{};
}

void ReplayRecorder::put_bit(bool bit) {
  if (bits_in_last_ == 8) {
    if (bytes_.size() >= limit_) {
      too_long_ = true;
      return;
    }
    bytes_.push_back(0);
    bits_in_last_ = 0;
  }
  if (bit) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << bits_in_last_));
  ++bits_in_last_;
}

// Elias gamma of value + 1: as many zeros as the number has bits after its
// first, then the number from its top bit down. Small numbers take few bits.
void ReplayRecorder::put_unsigned(std::uint64_t value) {
  const std::uint64_t n = value + 1;
  int top = 63;
  while (!(n >> top & 1)) --top;
  for (int i = 0; i < top; ++i) put_bit(false);
  for (int i = top; i >= 0; --i) put_bit(n >> i & 1);
}

void ReplayRecorder::put_signed(std::int64_t value) { put_unsigned(zigzag(value)); }

// The first reading whole, then each step as its change from the step
// before: a steady frame rate costs a bit a frame.
std::uint64_t ReplayRecorder::clock_ms(std::uint64_t live) {
  if (!clock_seen_) {
    clock_seen_ = true;
    last_ms_ = first_ms_ = std::min(live, MAX_CLOCK_START_MS);
    put_unsigned(last_ms_);
    return last_ms_;
  }
  const std::int64_t step =
      live > last_ms_ ? static_cast<std::int64_t>(std::min(live - last_ms_, MAX_CLOCK_STEP_MS)) : 0;
  put_signed(step - last_step_);
  last_step_ = step;
  last_ms_ += static_cast<std::uint64_t>(step);
  return last_ms_;
}

// The pointer: one bit when it is as it was; else whether it moved (and by
// how much) and whether its buttons changed (and to what). Then one bit when
// there was no click, no key changed or pressed and no request to close;
// else all of those.
Input ReplayRecorder::input(const Input &live) {
  Input in = live;
  in.pointer = on_screen(live.pointer);
  in.keys_down &= KEY_MASK;
  in.keys_pressed &= KEY_MASK;
  const Pointer &p = in.pointer;
  const Pointer &last = last_input_.pointer;
  const bool moved = p.x != last.x || p.y != last.y;
  const bool pressed = p.buttons != last.buttons;
  put_bit(moved || pressed);
  if (moved || pressed) {
    put_bit(moved);
    if (moved) {
      put_signed(p.x - last.x);
      put_signed(p.y - last.y);
    }
    put_bit(pressed);
    if (pressed)
      for (int i = 0; i < BUTTON_BITS; ++i) put_bit(p.buttons >> i & 1);
  }
  const bool more =
      in.clicked || in.keys_down != last_input_.keys_down || in.keys_pressed != 0 || in.close;
  put_bit(more);
  if (more) {
    put_bit(in.clicked);
    for (int i = 0; i < KEY_BITS; ++i) put_bit(in.keys_down >> i & 1);
    for (int i = 0; i < KEY_BITS; ++i) put_bit(in.keys_pressed >> i & 1);
    put_bit(in.close);
  }
  last_input_ = in;
  return in;
}

bool ReplayRecorder::signal(Signal, bool live) {
  put_bit(live);
  return live;
}

const std::vector<std::uint8_t> &ReplayRecorder::finish(const char *version,
                                                        std::uint64_t datafile_hash, int score,
                                                        int level, long frames) {
  ReplayHeader header{};
  // The game was played by the rules in play while it was recorded.
  header.rules = rules_in_play();
  std::strncpy(header.version, version, REPLAY_VERSION_BYTES);
  header.datafile_hash = datafile_hash;
  header.seed = seed_;
  header.score = score;
  header.level = level;
  header.frames = static_cast<std::uint32_t>(frames);
  header.cut = too_long_;
  write_replay_header(bytes_.data(), header, bytes_.size() - REPLAY_HEADER_BYTES);
  return bytes_;
}

// --- playing back ---------------------------------------------------------------

ReplayPlayer::ReplayPlayer(const std::uint8_t *tape, std::size_t size, const ReplayPace *pace)
    : tape_(tape), size_bits_(8 * size), pace_(pace) {}

bool ReplayPlayer::over() { return ran_out_ || stopped_; }

bool ReplayPlayer::left_over() const { return size_bits_ >= at_bit_ + 8; }

double ReplayPlayer::progress() const {
  return size_bits_ == 0 ? 1.0 : static_cast<double>(at_bit_) / static_cast<double>(size_bits_);
}

bool ReplayPlayer::get_bit() {
  if (at_bit_ >= size_bits_) {
    ran_out_ = true;
    return false;
  }
  const bool bit = tape_[at_bit_ / 8] >> (at_bit_ % 8) & 1;
  ++at_bit_;
  return bit;
}

bool ReplayPlayer::get_unsigned(std::uint64_t &value) {
  int zeros = 0;
  while (!get_bit()) {
    if (ran_out_ || ++zeros > MAX_ZEROS) {
      ran_out_ = true;
      return false;
    }
  }
  std::uint64_t n = 1;
  for (int i = 0; i < zeros; ++i) n = n << 1 | (get_bit() ? 1 : 0);
  value = n - 1;
  return !ran_out_;
}

bool ReplayPlayer::get_signed(std::int64_t &value) {
  std::uint64_t u = 0;
  if (!get_unsigned(u)) return false;
  value = unzigzag(u);
  return true;
}

void ReplayPlayer::viewer_check() {
  if (pace_ && pace_->viewer_stops()) stopped_ = true;
}

std::uint64_t ReplayPlayer::clock_ms(std::uint64_t live) {
  viewer_check();
  // Past the end the clock still runs, so that nothing waits on it for ever.
  if (over()) return last_ms_ += 1000;
  if (!clock_seen_) {
    std::uint64_t first = 0;
    if (!get_unsigned(first) || first > MAX_CLOCK_START_MS) {
      ran_out_ = true;
      return last_ms_ += 1000;
    }
    clock_seen_ = true;
    last_ms_ = taped_start_ = first;
    live_start_ = live;
    return last_ms_;
  }
  std::int64_t change = 0;
  const std::int64_t step = get_signed(change) ? last_step_ + change : -1;
  if (step < 0 || step > static_cast<std::int64_t>(MAX_CLOCK_STEP_MS)) {
    ran_out_ = true;
    return last_ms_ += 1000;
  }
  last_step_ = step;
  last_ms_ += static_cast<std::uint64_t>(step);
  if (pace_) {
    const std::uint64_t due = live_start_ + (last_ms_ - taped_start_);
    for (std::uint64_t now = live; now < due && !stopped_; now = pace_->live_ms()) {
      pace_->rest(static_cast<unsigned>(std::min(due - now, PACE_STEP_MS)));
      viewer_check();
    }
  }
  return last_ms_;
}

Input ReplayPlayer::input(const Input &) {
  viewer_check();
  Input in = last_input_;
  in.clicked = false;
  in.keys_pressed = 0;
  if (!over() && get_bit()) {
    std::int64_t dx = 0, dy = 0;
    if (get_bit()) {
      if (!get_signed(dx) || !get_signed(dy) || dx < -SCREEN_WIDTH || dx > SCREEN_WIDTH ||
          dy < -SCREEN_HEIGHT || dy > SCREEN_HEIGHT) {
        ran_out_ = true;
      } else {
        in.pointer.x += static_cast<int>(dx);
        in.pointer.y += static_cast<int>(dy);
      }
    }
    if (!over() && get_bit()) {
      in.pointer.buttons = 0;
      for (int i = 0; i < BUTTON_BITS; ++i) in.pointer.buttons |= (get_bit() ? 1 : 0) << i;
    }
    if (!is_on_screen(in.pointer)) ran_out_ = true;
  }
  if (!over() && get_bit()) {
    in.clicked = get_bit();
    in.keys_down = 0;
    for (int i = 0; i < KEY_BITS; ++i) in.keys_down |= (get_bit() ? 1u : 0u) << i;
    for (int i = 0; i < KEY_BITS; ++i) in.keys_pressed |= (get_bit() ? 1u : 0u) << i;
    in.close = get_bit();
  }
  if (over()) {
    // Escape and a close: the game ends at once.
    in = last_input_;
    in.clicked = false;
    in.pointer.buttons = 0;
    in.keys_down = in.keys_pressed = GAME_KEY_ESCAPE;
    in.close = true;
    return in;
  }
  return last_input_ = in;
}

bool ReplayPlayer::signal(Signal which, bool) {
  viewer_check();
  if (!over()) {
    const bool bit = get_bit();
    if (!ran_out_) return bit;
  }
  return which == Signal::close;
}
