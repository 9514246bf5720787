#pragma once
// The two taps of a game's readings: the recorder, which keeps each reading
// as it passes into the file's tape, and the player, which answers each one
// from a tape. The file round them is storage/replay.h.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/readings.h"
#include "storage/replay.h"

// Keeps every reading as it passes. Nothing is allocated per reading: the
// buffer is reserved when it is made and grows, rarely, by doubling.
class ReplayRecorder final : public ReadingTap {
public:
  explicit ReplayRecorder(std::size_t reserve);
  // Cuts recordings at `bytes` instead of MAX_REPLAY_BYTES (tests: no test
  // plays for hours).
  void limit_to(std::size_t bytes) { limit_ = bytes < MAX_REPLAY_BYTES ? bytes : MAX_REPLAY_BYTES; }

  // A new game, whose random numbers start from `seed`.
  void start(std::uint32_t seed);
  std::uint64_t clock_ms(std::uint64_t live) override;
  Input input(const Input &live) override;
  bool signal(Signal which, bool live) override;
  // The whole file, header first. A game that outgrew MAX_REPLAY_BYTES keeps
  // its readings up to there and is marked as cut; `score`, `level` and
  // `frames` are then the game's at the reading that did not fit.
  const std::vector<std::uint8_t> &finish(const char *version, std::uint64_t datafile_hash,
                                          int score, int level, long frames);
  // From the first reading that did not fit on: the readings are cut there.
  bool too_long() const { return too_long_; }
  // How long the game lasted on its own clock: from its first reading to its last.
  std::uint64_t clock_span_ms() const { return last_ms_ - first_ms_; }

private:
  void put_bit(bool bit);
  void put_unsigned(std::uint64_t value);
  void put_signed(std::int64_t value);

  std::vector<std::uint8_t> bytes_;  // the header's room, then the readings
  int bits_in_last_ = 8;             // of the last byte; 8: full
  std::uint32_t seed_ = 0;
  bool too_long_ = false;
  bool clock_seen_ = false;
  std::uint64_t last_ms_ = 0;
  std::uint64_t first_ms_ = 0;
  std::int64_t last_step_ = 0;
  Input last_input_{};
  std::size_t limit_ = MAX_REPLAY_BYTES;
};

// How a played-back game keeps to its recorded pace, given by whoever plays
// it: the player only reads the tape, and asks these for the live time, a
// sleep and the viewer's wish to stop, never the game's clock or input.
struct ReplayPace {
  std::uint64_t (*live_ms)();  // a clock that is no part of the game
  void (*rest)(unsigned ms);
  bool (*viewer_stops)();  // the viewer asked to end the playing
};

// Answers every reading from a recording. When the readings run out (or
// break), the game is told Escape and a close, so it ends at once.
class ReplayPlayer final : public ReadingTap {
public:
  // With a `pace`, each reading of the clock waits until the live clock has
  // come as far since the start as the recorded one had, and the viewer may
  // end the playing; without one the game runs as fast as it goes.
  ReplayPlayer(const std::uint8_t *tape, std::size_t size, const ReplayPace *pace);

  std::uint64_t clock_ms(std::uint64_t live) override;
  Input input(const Input &live) override;
  bool signal(Signal which, bool live) override;

  // The game asked for more than the recording holds, or it held a reading
  // no game takes.
  bool ran_out() const { return ran_out_; }
  // The viewer ended it.
  bool stopped() const { return stopped_; }
  // Readings the game never asked for: more than the last byte's padding.
  bool left_over() const;
  // How much of the recording has been read, 0 to 1.
  double progress() const;

private:
  bool over();
  bool get_bit();
  bool get_unsigned(std::uint64_t &value);
  bool get_signed(std::int64_t &value);
  void viewer_check();

  const std::uint8_t *tape_;
  std::size_t size_bits_;
  std::size_t at_bit_ = 0;
  const ReplayPace *pace_;
  bool ran_out_ = false;
  bool stopped_ = false;
  bool clock_seen_ = false;
  std::uint64_t last_ms_ = 0;
  std::int64_t last_step_ = 0;
  Input last_input_{};
  std::uint64_t live_start_ = 0;  // the live clock at the first reading
  std::uint64_t taped_start_ = 0;
};
