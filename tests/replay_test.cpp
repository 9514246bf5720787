// Every game kept as a replay that plays back exactly: recorded at any pace,
// verified without a window, watched at its own pace without changing
// anything of the player's, and refused in one line when damaged or made by
// another game. (What becomes last.gvr and best.gvr: replay_files_test.cpp.)
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/menu.h"
#include "app/menu_loop.h"
#include "app/replays.h"
#include "assets/resources.h"
#include "base/geometry.h"
#include "base/rules_math.h"
#include "base/version.h"
#include "game_script.h"
#include "harness.h"
#include "platform/platform.h"
#include "play/demo.h"
#include "players_things.h"
#include "replay_script.h"
#include "screen/canvas.h"
#include "storage/record.h"
#include "storage/replay.h"
#include "storage/replay_files.h"
#include "storage/replay_tap.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using replay_script::Plan;
using replay_script::record;
using replay_script::Recording;

// A short game: the first four levels, the first attempt at level 4 (against
// the clock) thrown away.
const Plan SHORT_GAME{5, 17, 0, 4, {4}};

std::vector<std::uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
}

// A folder of the test's own for the replays; the game's saving goes
// nowhere again afterwards.
struct ReplayFolder {
  ~ReplayFolder() { start_replays(""); }
  std::vector<std::string> files() const { return temp.names(); }

  script::TempFolder temp{"gyrovel-replays"};
  const std::string path = temp.path().string();
};

class Replays : public HeadlessTest {
protected:
  ScoreHint hints_[SCORE_HINT_COUNT];
};

// Recorded at 30 and 60 frames a second and unpaced, the game plays back
// to the same score, level and frame count, reading the whole recording.
TEST_F(Replays, AGameRecordedAtAnyPaceVerifiesAsRecorded) {
  const struct {
    int fps;
    unsigned frame_ms;  // per clock read, besides the pacing's waits
  } paces[] = {{30, 1}, {60, 1}, {0, 3}};
  long frames_at[3] = {};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(paces[i].fps);
    const Recording rec = record({7, paces[i].frame_ms, paces[i].fps, 4, {4}});
    ASSERT_FALSE(rec.file.empty());
    EXPECT_GT(rec.result.score, 0);
    EXPECT_EQ(rec.result.level, 5) << "escaped at level 5's start";
    frames_at[i] = rec.result.frames;

    harness::reset();
    const Verdict v = verify_replay(rec.file.data(), rec.file.size());
    ASSERT_EQ(v.refused, nullptr);
    EXPECT_TRUE(v.matches());
    EXPECT_EQ(v.played.score, rec.result.score);
    EXPECT_EQ(v.played.level, rec.result.level);
    EXPECT_EQ(v.played.frames, rec.result.frames);
    EXPECT_FALSE(v.ran_out);
    EXPECT_FALSE(v.left_over);
  }
  // The paces really differed.
  EXPECT_LT(frames_at[0], frames_at[1]);
  EXPECT_LT(frames_at[1], frames_at[2]);
}

// Pauses by P and by a lost focus, and P again to go on, are readings too:
// a game with them plays back exactly.
TEST_F(Replays, PausesAndTheirEndsPlayBackExactly) {
  long reads = 0, pauses = 0;
  const auto hands = [&reads](const Game &game, const autopilot::Flight &) {
    ++reads;
    harness::set_key(KEY_P, reads % 150 == 0);
    if (reads % 250 == 0) focus_lost = true;
    if (level_number(game.level) > 3) harness::set_key(KEY_ESC, true);
  };
  Recording rec;
  rec.log = autopilot::play_whole_game(11, 17, hands, {}, [&](ScoreHint *hints) {
    // The pause reads no clock: P goes down again at every tenth of its steps.
    const auto flights = harness::on_rest;
    long steps = 0;
    harness::on_rest = [&, flights](unsigned ms) {
      flights(ms);
      if (ms != 20) return;
      if (steps == 0) ++pauses;
      harness::set_key(KEY_P, ++steps % 10 == 0);
      if (steps % 10 == 0) steps = 0;
    };
    rec.result = play_recorded_game(hints);
  });
  EXPECT_GE(pauses, 2);
  rec.file = last_recording();
  harness::set_key(KEY_P, false);
  ASSERT_FALSE(rec.file.empty());
  EXPECT_GT(rec.result.frames, 0);

  harness::reset();
  const Verdict v = verify_replay(rec.file.data(), rec.file.size());
  EXPECT_TRUE(v.matches()) << "played " << v.played.score << "/" << v.played.frames << ", recorded "
                           << v.recorded.score << "/" << v.recorded.frames;
}

// Verifying leaves the player's score, high score and random numbers alone.
TEST_F(Replays, VerifyingChangesNothingOfThePlayers) {
  const Recording rec = record(SHORT_GAME);
  score = 77;
  hiscore = 990;
  game_srand(4242);
  const int next_random = game_rand();
  game_srand(4242);
  const Verdict v = verify_replay(rec.file.data(), rec.file.size());
  EXPECT_TRUE(v.matches());
  EXPECT_EQ(score, 77);
  EXPECT_EQ(hiscore, 990);
  EXPECT_EQ(game_rand(), next_random);
}

// A verifier (the table's, a server's) calls it as often as it likes in one
// process, between the player's games and the replays watched: each call
// gives the first call's verdict, and afterwards everything of the
// player's is as it was, down to the hooks and every pixel of the screen.
TEST_F(Replays, VerifyingAgainGivesTheSameVerdictAndEverythingBack) {
  const Recording rec = record(SHORT_GAME);
  ReplayFolder folder;
  const std::string file = folder.path + "/game.gvr";
  write_bytes(file, rec.file);
  const Plan other_game{9, 2, 30, 2, {}};
  enum class Before { nothing, players_game, watching };
  const struct {
    const char *name;
    Before before;
  } calls[] = {
      {"the first", Before::nothing},
      {"a second at once", Before::nothing},
      {"after a game of the player's", Before::players_game},
      {"after watching it", Before::watching},
  };
  Verdict first{};
  for (const auto &call : calls) {
    SCOPED_TRACE(call.name);
    if (call.before == Before::players_game) {
      EXPECT_GT(record(other_game).result.score, 0);
    }
    harness::reset();
    // What a sandbox borrows is the player's own here, not the harness's.
    score = 77;
    hiscore = 990;
    settings.fps = 45;
    set_random_source(nullptr);
    game_srand(4242);
    set_pointer_source([] { return Pointer{1, 2, 0}; });
    if (call.before == Before::watching) {
      const PlayersThings before = PlayersThings::now();
      ASSERT_TRUE(watch_replay(file));
      before.expect_as_now();
    }
    clear_to_color(screen, makecol(10, 200, 30));
    clear_to_color(back_buffer, makecol(200, 10, 30));
    BITMAP *const screen_was = create_bitmap(screen->w, screen->h);
    BITMAP *const back_was = create_bitmap(back_buffer->w, back_buffer->h);
    blit(screen, screen_was, 0, 0, 0, 0, screen->w, screen->h);
    blit(back_buffer, back_was, 0, 0, 0, 0, back_buffer->w, back_buffer->h);
    const PlayersThings before = PlayersThings::now();

    const Verdict v = verify_replay(rec.file.data(), rec.file.size());

    before.expect_as_now();
    EXPECT_EQ(harness::differing_pixels(screen, screen_was), 0);
    EXPECT_EQ(harness::differing_pixels(back_buffer, back_was), 0);
    destroy_bitmap(screen_was);
    destroy_bitmap(back_was);
    set_pointer_source(nullptr);
    EXPECT_TRUE(v.matches());
    if (call.before == Before::nothing && !first.recorded.frames) first = v;
    EXPECT_EQ(v.refused, first.refused);
    EXPECT_EQ(v.played.score, first.played.score);
    EXPECT_EQ(v.played.level, first.played.level);
    EXPECT_EQ(v.played.frames, first.played.frames);
    EXPECT_EQ(v.played.peak, first.played.peak);
    EXPECT_EQ(v.ran_out, first.ran_out);
    EXPECT_EQ(v.left_over, first.left_over);
    EXPECT_EQ(v.length_ms, first.length_ms);
  }
}

// Watched, the game plays at its recorded pace with "Replay" at the foot, to
// the same end, and afterwards nothing of the player's has changed: no
// score, no high score, no file, not even a screenshot asked for with F1.
TEST_F(Replays, WatchingPlaysAtTheRecordedPaceAndChangesNothing) {
  const Recording rec = record(SHORT_GAME);
  ReplayFolder folder;
  const std::string file = folder.path + "/game.gvr";
  write_bytes(file, rec.file);
  script::ScratchFolder working;
  ASSERT_TRUE(working.ready());

  harness::reset();
  score = 12;
  hiscore = 345;
  harness::set_key(KEY_F1, true);
  long labelled_frames = 0, frames = 0;
  int last_score = -1;
  harness::on_frame = [&] {
    ++frames;
    last_score = score;
    if (script::shows_text_centred(back_buffer, DEMO_LABEL_X, DEMO_LABEL_Y, "Replay", text_colour))
      ++labelled_frames;
  };
  const std::uint64_t start = harness::clock_ms;
  ASSERT_TRUE(watch_replay(file));
  const double seconds = (harness::clock_ms - start) / 1000.0;
  harness::set_key(KEY_F1, false);

  EXPECT_EQ(last_score, rec.result.score) << "the replay reached the recorded score";
  EXPECT_GT(labelled_frames, rec.result.frames / 2);
  EXPECT_GE(seconds, rec.seconds - 0.5);
  EXPECT_LE(seconds, rec.seconds + 2.0);
  EXPECT_EQ(score, 12);
  EXPECT_EQ(hiscore, 345);
  EXPECT_FALSE(script::ScratchFolder::has("shot.bmp"));
  EXPECT_EQ(folder.files(), std::vector<std::string>{"game.gvr"});
  EXPECT_EQ(read_bytes(file), rec.file);
}

// Escape, or the window's close button, ends a replay long before its end.
TEST_F(Replays, EscapeOrTheCloseButtonEndWatchingSooner) {
  const Recording rec = record(SHORT_GAME);
  ReplayFolder folder;
  const std::string file = folder.path + "/game.gvr";
  write_bytes(file, rec.file);
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close);
    harness::reset();
    long frames = 0;
    harness::on_frame = [&] {
      if (++frames == 30) (close ? close_requested = true : key[KEY_ESC] = 1);
    };
    const std::uint64_t start = harness::clock_ms;
    ASSERT_TRUE(watch_replay(file));
    EXPECT_LT((harness::clock_ms - start) / 1000.0, rec.seconds / 2);
    EXPECT_LT(frames, 40);
  }
}

std::string golden(const char *name) { return std::string(GYROVEL_GOLDEN_REPLAYS) + "/" + name; }

// The random generator's state when the game began is kept whole: a game
// begun from a state with every bit set plays back as recorded.
TEST_F(Replays, TheRandomStateIsKeptToItsFullWidth) {
  const Recording rec = record({0xFFFFFFFFu, 17, 0, 2, {}});
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  ASSERT_EQ(read_replay(rec.file.data(), rec.file.size(), datafile_hash, header, tape, tape_size),
            nullptr);
  EXPECT_EQ(header.seed, 0xFFFFFFFFu);
  harness::reset();
  const Verdict v = verify_replay(rec.file.data(), rec.file.size());
  EXPECT_TRUE(v.matches()) << "played " << v.played.score << "/" << v.played.frames << ", recorded "
                           << v.recorded.score << "/" << v.recorded.frames;
}

// A game longer than a replay keeps is kept up to the limit, marked as cut:
// last.gvr is that game, never the one before it, and it becomes best.gvr
// when it scores more at the cut. It verifies to where it stood at the cut,
// the command line says it is cut and where, and watching it says so at the foot.
TEST_F(Replays, AGameTooLongToKeepWholeIsKeptUpToTheCut) {
  ReplayFolder folder;
  start_replays(folder.path);
  const Recording before = record({6, 17, 0, 1, {}});
  const Recording whole = record(SHORT_GAME);
  ASSERT_FALSE(whole.file.empty());
  const std::size_t limit = REPLAY_HEADER_BYTES + (whole.file.size() - REPLAY_HEADER_BYTES) / 2;
  limit_recordings(limit);
  testing::internal::CaptureStderr();
  const Recording cut = record(SHORT_GAME);
  const std::string err = testing::internal::GetCapturedStderr();
  limit_recordings(MAX_REPLAY_BYTES);
  EXPECT_EQ(cut.result.score, whole.result.score) << "the game itself went on to its end";
  EXPECT_EQ(cut.file.size(), limit);
  EXPECT_EQ(read_bytes(folder.path + "/last.gvr"), cut.file);
  EXPECT_NE(read_bytes(folder.path + "/last.gvr"), before.file);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("cut at frame"), std::string::npos) << err;

  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  ASSERT_EQ(read_replay(cut.file.data(), cut.file.size(), datafile_hash, header, tape, tape_size),
            nullptr);
  EXPECT_TRUE(header.cut);
  EXPECT_GT(header.frames, 0u);
  EXPECT_LT(header.frames, static_cast<std::uint32_t>(whole.result.frames));
  EXPECT_LE(header.score, whole.result.score);

  harness::reset();
  const Verdict v = verify_replay(cut.file.data(), cut.file.size());
  EXPECT_TRUE(v.matches()) << "played " << v.played.score << "/" << v.played.frames << ", recorded "
                           << header.score << "/" << header.frames;
  EXPECT_TRUE(v.ran_out);
  EXPECT_EQ(v.played.frames, static_cast<long>(header.frames));

  // A cut marked on a whole game, or a whole game's mark on a cut one, does not verify.
  std::vector<std::uint8_t> marked = whole.file;
  marked[58] = 1;
  seal_replay(marked.data(), marked.size());
  harness::reset();
  EXPECT_FALSE(verify_replay(marked.data(), marked.size()).matches());
  std::vector<std::uint8_t> unmarked = cut.file;
  unmarked[58] = 0;
  seal_replay(unmarked.data(), unmarked.size());
  harness::reset();
  EXPECT_FALSE(verify_replay(unmarked.data(), unmarked.size()).matches());

  const std::string file = folder.path + "/last.gvr";
  testing::internal::CaptureStdout();
  harness::reset();
  EXPECT_EQ(verify_replay_file(file.c_str()), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(std::to_string(header.frames) + " frames, rules 2 (cut there"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("as recorded"), std::string::npos) << out;

  harness::reset();
  const std::string label = "Replay, cut at frame " + std::to_string(header.frames);
  long labelled = 0;
  harness::on_frame = [&] {
    if (script::shows_text_centred(back_buffer, DEMO_LABEL_X, DEMO_LABEL_Y, label.c_str(),
                                   text_colour))
      ++labelled;
  };
  ASSERT_TRUE(watch_replay(file));
  EXPECT_GT(labelled, static_cast<long>(header.frames) / 2);

  start_replays("");
  // Cut anywhere (in a level's intro, in play, in an ending's pause), a
  // replay verifies to where the game stood at its cut.
  const std::size_t readings = whole.file.size() - REPLAY_HEADER_BYTES;
  for (std::size_t at = REPLAY_HEADER_BYTES + 1; at < whole.file.size(); at += readings / 7) {
    SCOPED_TRACE(at);
    limit_recordings(at);
    const Recording anywhere = record(SHORT_GAME);
    limit_recordings(MAX_REPLAY_BYTES);
    harness::reset();
    const Verdict verdict = verify_replay(anywhere.file.data(), anywhere.file.size());
    EXPECT_TRUE(verdict.recorded.cut);
    EXPECT_TRUE(verdict.matches())
        << "played " << verdict.played.score << "/" << verdict.played.frames << ", recorded "
        << verdict.recorded.score << "/" << verdict.recorded.frames;
  }
}

// On a terminal, a verification that takes over a second says how far it
// has come, on a line it clears again; a quick one says nothing extra.
TEST_F(Replays, ALongVerificationShowsHowFarItHasCome) {
  const std::vector<std::uint8_t> bytes = read_bytes(golden("pilot-unpaced-levels-1-4.gvr"));
  ReplayFolder folder;
  for (const unsigned step_ms : {0u, 1u}) {
    SCOPED_TRACE(step_ms);
    harness::reset();
    // Each reading of the clock moves the scripted one: the verification takes as long.
    harness::clock_step_ms = step_ms;
    std::FILE *terminal = std::fopen((folder.path + "/terminal").c_str(), "w+b");
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(verify_replay(bytes.data(), bytes.size(), terminal, "golden.gvr").matches());
    const long size = std::ftell(terminal);
    std::string shown(static_cast<std::size_t>(size), '\0');
    std::rewind(terminal);
    ASSERT_EQ(std::fread(&shown[0], 1, shown.size(), terminal), shown.size());
    std::fclose(terminal);
    if (step_ms == 0) {
      EXPECT_EQ(shown, "");
      continue;
    }
    EXPECT_NE(shown.find("\rverifying golden.gvr: frame "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" of 5668,"), std::string::npos) << shown;
    // Cleared at the end: blanks, and back to the line's start.
    EXPECT_EQ(shown.back(), '\r');
    EXPECT_EQ(shown.find('\n'), std::string::npos);
  }
}

void seal(std::vector<std::uint8_t> &file) { seal_replay(file.data(), file.size()); }

// The file made `size` bytes long with zero readings added, its header
// saying so, sealed.
void lengthen(std::vector<std::uint8_t> &file, std::size_t size) {
  constexpr std::size_t TAPE_SIZE_AT = 46;
  file.resize(size);
  const std::size_t tape_size = size - REPLAY_HEADER_BYTES;
  for (int i = 0; i < 4; ++i)
    file[TAPE_SIZE_AT + i] = static_cast<std::uint8_t>(tape_size >> 8 * i);
  seal(file);
}

// Damaged files, and files of another game, are refused in a few words;
// nothing of them is played.
TEST_F(Replays, DamagedOrForeignFilesAreRefused) {
  const std::vector<std::uint8_t> good = record(SHORT_GAME).file;
  ASSERT_GT(good.size(), REPLAY_HEADER_BYTES + 16);
  const std::size_t datafile_at = 22, format_at = 4, score_at = 34, flags_at = 58;
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char *name;
    std::function<void(Bytes &)> damage;
    const char *says;
  } cases[] = {
      {"empty", [](Bytes &b) { b.clear(); }, "not a Gyrovel replay"},
      {"another kind of file", [](Bytes &b) { std::memcpy(b.data(), "\x89PNG", 4); },
       "not a Gyrovel replay"},
      {"cut in the header", [](Bytes &b) { b.resize(REPLAY_HEADER_BYTES / 2); }, "cut short"},
      {"cut in the readings", [](Bytes &b) { b.resize(b.size() - 5); }, "cut short"},
      {"bytes added", [](Bytes &b) { b.push_back(0); }, "bytes after its end"},
      {"a score edited", [&](Bytes &b) { b[score_at] ^= 0x40; }, "checksum"},
      {"a reading flipped", [](Bytes &b) { b[b.size() / 2 + REPLAY_HEADER_BYTES / 2] ^= 0x10; },
       "checksum"},
      {"the last byte flipped", [](Bytes &b) { b.back() ^= 0x80; }, "checksum"},
      {"another format", [&](Bytes &b) { b[format_at] = 9; }, "another replay format"},
      {"rules newer than this build's",
       [&](Bytes &b) {
         b[REPLAY_AT_RULES] = RULES_VERSION + 1;
         seal(b);
       },
       "rules this build does not know"},
      {"rules no build knows, whole, as a fuzzer makes them",
       [](Bytes &b) {
         b = read_bytes(std::string(GYROVEL_GOLDEN_REPLAYS) +
                        "/../fuzz/findings/replay/rules-unknown.gvr");
         ASSERT_EQ(b.size(), REPLAY_HEADER_BYTES + 6);
       },
       "rules this build does not know"},
      {"rules numbered 0",
       [&](Bytes &b) {
         b[REPLAY_AT_RULES] = 0;
         seal(b);
       },
       "rules this build does not know"},
      {"rules far past this build's, in the high byte",
       [&](Bytes &b) {
         b[REPLAY_AT_RULES + 1] = 1;
         seal(b);
       },
       "rules this build does not know"},
      {"another datafile",
       [&](Bytes &b) {
         b[datafile_at] ^= 1;
         seal(b);
       },
       "another gyrovel.dat"},
      {"a flag this game does not know",
       [&](Bytes &b) {
         b[flags_at] |= 2;
         seal(b);
       },
       "marked in a way this game does not know"},
      {"the flags' last bit",
       [&](Bytes &b) {
         b[flags_at + 3] |= 0x80;
         seal(b);
       },
       "marked in a way this game does not know"},
      {"a byte longer than any replay may be", [](Bytes &b) { lengthen(b, MAX_REPLAY_BYTES + 1); },
       "longer than any replay this game writes"},
  };
  ReplayFolder folder;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.damage(bytes);
    harness::reset();
    long frames = 0;
    harness::on_frame = [&frames] { ++frames; };
    const Verdict v = verify_replay(bytes.data(), bytes.size());
    ASSERT_NE(v.refused, nullptr);
    EXPECT_NE(std::strstr(v.refused, c.says), nullptr) << v.refused;
    EXPECT_FALSE(v.matches());
    EXPECT_EQ(frames, 0);

    // The command line's words: one line, exit 1; watching refuses it alike.
    const std::string file = folder.path + "/damaged.gvr";
    write_bytes(file, bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(verify_replay_file(file.c_str()), 1);
    EXPECT_FALSE(watch_replay(file));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// Sealed with a good checksum, readings that are nonsense play back to a
// quick end that does not match; they never crash or hang the game.
TEST_F(Replays, NonsenseReadingsEndTheGameAndDoNotMatch) {
  const std::vector<std::uint8_t> good = record(SHORT_GAME).file;
  for (const std::uint8_t fill : {0x00, 0xff, 0x55, 0x0f}) {
    SCOPED_TRACE(static_cast<int>(fill));
    std::vector<std::uint8_t> bytes = good;
    std::fill(bytes.begin() + REPLAY_HEADER_BYTES, bytes.end(), fill);
    seal(bytes);
    harness::reset();
    const Verdict v = verify_replay(bytes.data(), bytes.size());
    EXPECT_EQ(v.refused, nullptr);
    EXPECT_FALSE(v.matches());
  }

  // As long as a replay may be, it is read, from the command line too.
  std::vector<std::uint8_t> longest = good;
  lengthen(longest, MAX_REPLAY_BYTES);
  std::fill(longest.begin() + REPLAY_HEADER_BYTES, longest.end(), 0);
  seal(longest);
  harness::reset();
  const Verdict v = verify_replay(longest.data(), longest.size());
  EXPECT_EQ(v.refused, nullptr);
  EXPECT_FALSE(v.matches());
  ReplayFolder folder;
  const std::string file = folder.path + "/longest.gvr";
  write_bytes(file, longest);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  harness::reset();
  EXPECT_EQ(verify_replay_file(file.c_str()), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(out.find("NOT as recorded"), std::string::npos) << out;
}

// The verdict itself says why a recording is not as recorded, as a server
// would pass it on, and the command line prints the same words.
TEST_F(Replays, AVerdictSaysWhyItIsNotAsRecorded) {
  const std::vector<std::uint8_t> good = record(SHORT_GAME).file;
  const auto resized = [&good](std::size_t size) {
    std::vector<std::uint8_t> bytes = good;
    lengthen(bytes, size);
    return bytes;
  };
  // The header claims a point more than the game scores.
  std::vector<std::uint8_t> boasting = good;
  ReplayHeader header{};
  const std::uint8_t *tape = nullptr;
  std::size_t tape_size = 0;
  ASSERT_EQ(read_replay(good.data(), good.size(), datafile_hash, header, tape, tape_size), nullptr);
  ++header.score;
  write_replay_header(boasting.data(), header, tape_size);
  seal(boasting);
  const struct {
    const char *name;
    std::vector<std::uint8_t> bytes;
    bool refused;
    const char *why;  // nullptr: as recorded
  } cases[] = {
      {"as recorded", good, false, nullptr},
      {"readings cut off", resized(good.size() - 64), false,
       "the game wanted more than was recorded"},
      {"readings added", resized(good.size() + 64), false, "the game ended before its recording"},
      {"another score in the header", boasting, false, ""},
      {"no replay at all", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), true, ""},
  };
  ReplayFolder folder;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    const Verdict v = verify_replay(c.bytes.data(), c.bytes.size());
    if (!c.why) {
      EXPECT_TRUE(v.matches());
      EXPECT_EQ(v.why_not(), nullptr);
      continue;
    }
    ASSERT_NE(v.why_not(), nullptr);
    ASSERT_EQ(v.refused != nullptr, c.refused);
    if (c.refused) {
      EXPECT_EQ(v.why_not(), v.refused);
      continue;
    }
    EXPECT_STREQ(v.why_not(), c.why);
    const std::string file = folder.path + "/damaged.gvr";
    write_bytes(file, c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(verify_replay_file(file.c_str()), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string ending = *c.why ? std::string(": ") + c.why + "\n" : "\n";
    EXPECT_NE(out.find("NOT as recorded" + ending), std::string::npos) << out;
  }
}

// A replay is played back by the rules it says it was played by, whatever
// the program's version: a game recorded now by the rules' own maths, one
// recorded before rules numbers by the platform's, and the same game's
// header edited to the older rules by those; the rules in play are the
// player's again afterwards.
TEST_F(Replays, AReplayIsPlayedByItsOwnRules) {
  const std::vector<std::uint8_t> now = record(SHORT_GAME).file;
  std::vector<std::uint8_t> edited = now;
  edited[REPLAY_AT_RULES] = RULES_PLATFORM_MATHS;
  seal(edited);
  std::vector<std::uint8_t> other_version = now;
  std::memcpy(other_version.data() + REPLAY_AT_VERSION, "0.9.0", 5);
  seal(other_version);
  const struct {
    const char *name;
    std::vector<std::uint8_t> bytes;
    int rules;
    bool as_recorded;  // false: either way, as the maths have it
  } cases[] = {
      {"recorded now", now, RULES_VERSION, true},
      {"of another version", other_version, RULES_VERSION, true},
      {"a golden replay", read_bytes(golden("pilot-60fps-levels-1-12.gvr")), RULES_PLATFORM_MATHS,
       true},
      {"edited to the older rules", edited, RULES_PLATFORM_MATHS, false},
  };
  ReplayFolder folder;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    harness::reset();
    std::vector<int> in_play;
    harness::on_frame = [&in_play] {
      if (in_play.empty() || in_play.back() != rules_in_play()) in_play.push_back(rules_in_play());
    };
    const Verdict v = verify_replay(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(v.refused, nullptr) << v.refused;
    EXPECT_EQ(v.recorded.rules, c.rules);
    EXPECT_EQ(in_play, std::vector<int>{c.rules}) << "every frame by the replay's rules";
    EXPECT_EQ(rules_in_play(), RULES_VERSION);
    if (c.as_recorded) {
      EXPECT_TRUE(v.matches());
    }

    const std::string file = folder.path + "/rules.gvr";
    write_bytes(file, c.bytes);
    harness::reset();
    testing::internal::CaptureStdout();
    verify_replay_file(file.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" frames, rules " + std::to_string(c.rules)), std::string::npos) << out;
  }
}

// A machine whose doubles do not round to nearest would play another game
// than the one recorded: it refuses to verify, in one line, and plays nothing.
TEST_F(Replays, AMachineThatDoesNotRoundToNearestRefusesToVerify) {
  const std::vector<std::uint8_t> good = record(SHORT_GAME).file;
  ReplayFolder folder;
  const std::string file = folder.path + "/last.gvr";
  write_bytes(file, good);
  harness::reset();
  long frames = 0;
  harness::on_frame = [&frames] { ++frames; };
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const Verdict v = verify_replay(good.data(), good.size());
  testing::internal::CaptureStderr();
  const int status = verify_replay_file(file.c_str());
  std::fesetround(FE_TONEAREST);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(v.refused, nullptr);
  EXPECT_NE(std::strstr(v.refused, "does not round to nearest"), nullptr) << v.refused;
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("cannot verify"), std::string::npos) << err;
  harness::reset();
  EXPECT_TRUE(verify_replay(good.data(), good.size()).matches());
}

// The golden replays of tests/replays: games the pilot played over several
// levels. A change that alters any outcome of them fails here; if the
// change is meant, tests/replays/README.md says how to record them again.
TEST_F(Replays, GoldenReplaysPlayBackAsRecorded) {
  std::vector<std::string> files;
  for (const auto &entry : fs::directory_iterator(GYROVEL_GOLDEN_REPLAYS))
    if (entry.path().extension() == ".gvr") files.push_back(entry.path().string());
  ASSERT_FALSE(files.empty()) << "no golden replays in " << GYROVEL_GOLDEN_REPLAYS;
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = read_bytes(file);
    harness::reset();
    const Verdict v = verify_replay(bytes.data(), bytes.size());
    ASSERT_EQ(v.refused, nullptr) << v.refused;
    EXPECT_TRUE(v.matches()) << "played score " << v.played.score << ", level " << v.played.level
                             << ", " << v.played.frames << " frames; recorded score "
                             << v.recorded.score << ", level " << v.recorded.level << ", "
                             << v.recorded.frames << " frames";
  }
}

// R on the title menu plays last.gvr, once, and the menu comes back; the
// player's game is recorded from the menu.
TEST_F(Replays, RKeyOnTheMenuPlaysTheLastGameAndComesBack) {
  ReplayFolder folder;
  start_replays(folder.path);
  const Recording rec = record(SHORT_GAME);
  ASSERT_EQ(read_bytes(folder.path + "/last.gvr"), rec.file);

  harness::reset();
  // R pressed before the menu shows chooses nothing there.
  harness::tap_key(KEY_R);
  long menu_frames = 0, replay_frames = 0, replays_begun = 0;
  bool in_replay = false;
  harness::on_frame = [&] {
    const bool replay = current_game && current_game->replay;
    if (replay && !in_replay) ++replays_begun;
    in_replay = replay;
    if (replay) {
      ++replay_frames;
      return;
    }
    ++menu_frames;
    if (menu_frames == 6) harness::tap_key(KEY_R);
    if (menu_frames == 20) harness::set_key(KEY_ESC, true);
  };
  menu_loop(hints_);
  EXPECT_EQ(replays_begun, 1);
  EXPECT_GE(replay_frames, rec.result.frames);
  EXPECT_EQ(score, 0) << "the menu shows the player's score, not the replay's";
  EXPECT_EQ(folder.files(), (std::vector<std::string>{"best.gvr", "last.gvr"}));
}

// --- the readings at their bounds ----------------------------------------------

// Readings written bit by bit as docs/replay-format.md lays them out, for
// tapes the recorder never writes: each byte filled from its lowest bit,
// numbers as Elias gamma codes of the number plus one, signed ones zigzagged.
class Tape {
public:
  Tape &bit(bool b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | 1u << bits_ % 8);
    ++bits_;
    return *this;
  }
  Tape &number(std::uint64_t value) {
    const std::uint64_t n = value + 1;
    int top = 63;
    while (!(n >> top & 1)) --top;
    for (int i = 0; i < top; ++i) bit(false);
    for (int i = top; i >= 0; --i) bit(n >> i & 1);
    return *this;
  }
  Tape &signed_number(std::int64_t value) {
    return number(value < 0 ? 2 * static_cast<std::uint64_t>(-(value + 1)) + 1
                            : 2 * static_cast<std::uint64_t>(value));
  }
  const std::vector<std::uint8_t> &bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

// The readings of a recorder's file, after its header.
std::vector<std::uint8_t> readings_of(const std::vector<std::uint8_t> &file) {
  return std::vector<std::uint8_t>(file.begin() + REPLAY_HEADER_BYTES, file.end());
}

// The clock at each end of its range: the recorder keeps a reading within
// it (a first reading no later than MAX_CLOCK_START_MS, steps of 0 to
// MAX_CLOCK_STEP_MS), and plays back what it kept; a tape beyond it, which
// no recorder writes, is a game that ends at once.
TEST(ReplayReadings, TheClockHoldsAtEachEndOfItsRange) {
  constexpr std::uint64_t START = MAX_CLOCK_START_MS, STEP = MAX_CLOCK_STEP_MS;
  const struct {
    const char *what;
    std::vector<std::uint64_t> live;  // the first reading, then each later one
    std::vector<std::uint64_t> kept;
  } recorded[] = {
      {"the latest first reading", {START}, {START}},
      {"a first reading later still", {START + 1}, {START}},
      {"the longest step", {5, 5 + STEP}, {5, 5 + STEP}},
      {"a jump one longer, and a step after it",
       {5, 5 + STEP + 1, 5 + STEP + 3},
       {5, 5 + STEP, 5 + STEP + 3}},
      {"a step of nothing, and a clock gone back", {100, 100, 40, 101}, {100, 100, 100, 101}},
  };
  for (const auto &c : recorded) {
    SCOPED_TRACE(c.what);
    ReplayRecorder recorder(64);
    recorder.start(1);
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t live : c.live) kept.push_back(recorder.clock_ms(live));
    EXPECT_EQ(kept, c.kept);
    const std::vector<std::uint8_t> tape = readings_of(recorder.finish("x", 0, 0, 1, 0));
    ReplayPlayer player(tape.data(), tape.size(), nullptr);
    std::vector<std::uint64_t> played;
    for (std::size_t i = 0; i < c.kept.size(); ++i) played.push_back(player.clock_ms(0));
    EXPECT_EQ(played, c.kept);
    EXPECT_FALSE(player.ran_out());
  }

  // Written by hand, the tapes within the range are the recorder's own.
  ReplayRecorder recorder(64);
  recorder.start(1);
  recorder.clock_ms(5);
  recorder.clock_ms(5 + STEP);
  EXPECT_EQ(readings_of(recorder.finish("x", 0, 0, 1, 0)),
            Tape().number(5).signed_number(STEP).bytes());
  const struct {
    const char *what;
    Tape tape;
    int reads;
    bool ran_out;
  } written[] = {
      {"the latest first reading", Tape().number(START), 1, false},
      {"a first reading one later", Tape().number(START + 1), 1, true},
      {"the longest step", Tape().number(5).signed_number(STEP), 2, false},
      {"a step one longer", Tape().number(5).signed_number(STEP + 1), 2, true},
      {"the longest step twice", Tape().number(5).signed_number(STEP).signed_number(0), 3, false},
      {"the longest step, then one longer", Tape().number(5).signed_number(STEP).signed_number(1),
       3, true},
      {"a step of nothing", Tape().number(5).signed_number(0), 2, false},
      {"a step back", Tape().number(5).signed_number(-1), 2, true},
  };
  for (const auto &c : written) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> &tape = c.tape.bytes();
    ReplayPlayer player(tape.data(), tape.size(), nullptr);
    for (int i = 0; i < c.reads; ++i) player.clock_ms(0);
    EXPECT_EQ(player.ran_out(), c.ran_out);
  }
}

// A pointer's move is a reading on the screen: to its last column or row it
// is taken, one further (or one so long that it would wrap round in an
// int) is no reading a game takes.
TEST(ReplayReadings, APointerMovesOnlyWithinTheScreen) {
  const struct {
    const char *what;
    std::int64_t dx, dy;
    bool ran_out;
  } cases[] = {
      {"to the last column", SCREEN_WIDTH - 1, 0, false},
      {"one column further", SCREEN_WIDTH, 0, true},
      {"to the last row", 0, SCREEN_HEIGHT - 1, false},
      {"one row further", 0, SCREEN_HEIGHT, true},
      {"one column before the first", -1, 0, true},
      {"as far as an int wraps round to nothing", std::int64_t{1} << 32, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Changed, moved by dx and dy, the buttons as they were, nothing else.
    Tape tape;
    tape.bit(true).bit(true).signed_number(c.dx).signed_number(c.dy).bit(false).bit(false);
    ReplayPlayer player(tape.bytes().data(), tape.bytes().size(), nullptr);
    const Input in = player.input(Input{});
    EXPECT_EQ(player.ran_out(), c.ran_out);
    if (!c.ran_out) {
      EXPECT_EQ(in.pointer.x, c.dx);
      EXPECT_EQ(in.pointer.y, c.dy);
    }
  }
}

// Readings the game never asked for are left over from a whole byte on:
// fewer bits are the last byte's padding.
TEST(ReplayReadings, ABytesWorthOfReadingsUnreadIsLeftOver) {
  const struct {
    std::size_t bytes;
    int read;
    bool left_over;
  } cases[] = {{1, 1, false}, {2, 9, false}, {2, 8, true}, {3, 1, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.read << " bits read of " << c.bytes << " bytes");
    const std::vector<std::uint8_t> tape(c.bytes, 0);
    ReplayPlayer player(tape.data(), tape.size(), nullptr);
    // A yes or no takes one bit.
    for (int i = 0; i < c.read; ++i) player.signal(Signal::focus_lost, false);
    EXPECT_FALSE(player.ran_out());
    EXPECT_EQ(player.left_over(), c.left_over);
  }
}

}  // namespace
