// The sound device: the short output buffer the game asks the library's ALSA
// driver for, never at the cost of the player's own settings or file, and
// the one line that says why the game is silent when the player did not ask
// for silence.
#include <allegro.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/command_line.h"
#include "base/sound.h"
#include "harness.h"
#include "storage/config_file.h"
#include "storage/settings.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using script::read_text;

struct SoundBuffer : HeadlessTest {
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(temp.ready());
  }
  void TearDown() override {
    hiscore_path.clear();
    override_config_file(nullptr);
    set_config_data("", 0);
  }
  script::TempFolder temp{"gyrovel-sound"};
  const fs::path folder = temp.path();
};

// Queued frames over the rate: what a sound waits behind before it is heard.
double buffer_seconds() {
  const int rate = get_config_int("sound", "sound_freq", 44100);
  return static_cast<double>(get_config_int("sound", "alsa_fragsize", 0)) *
         get_config_int("sound", "alsa_numfrags", 0) / rate;
}

TEST_F(SoundBuffer, IsTwentyFiveToFiftyMillisecondsAtTheUsualRates) {
  for (const char *rate : {"", "sound_freq = 22050\n", "sound_freq = 44100\n",
                           "sound_freq = 48000\n", "sound_freq = -1\n"}) {
    SCOPED_TRACE(rate);
    const std::string text = std::string("[sound]\n") + rate;
    set_config_data(text.c_str(), static_cast<int>(text.size()));
    override_config_data("", 0);
    size_sound_buffer();
    const int rate_hz = get_config_int("sound", "sound_freq", 44100);
    if (rate_hz > 0) {
      EXPECT_GE(buffer_seconds(), 0.025);
      EXPECT_LE(buffer_seconds(), 0.050);
    }
    // A power-of-two period, as the driver picks its own, and none so short
    // that a refill comes late: 6 ms periods left gaps in the sound.
    const int period = get_config_int("sound", "alsa_fragsize", 0);
    EXPECT_GT(period, 0);
    EXPECT_EQ(period & (period - 1), 0);
    if (rate_hz > 0) {
      EXPECT_GE(static_cast<double>(period) / rate_hz, 0.010);
    }
  }
}

// The player's file keeps its bytes, and a size the player chose stays
// theirs: the game's values live in memory only, and only when the player
// set neither key.
TEST_F(SoundBuffer, LeavesThePlayersSettingsAndFileAlone) {
  const struct {
    const char *what;
    const char *file;
    int fragsize;  // 0: not set at all
    int numfrags;
  } cases[] = {
      {"nothing set", "[sound]\ndigi_card = ALSA\n", 512, 3},
      {"the player's period", "[sound]\nalsa_fragsize = 2048\n", 2048, 0},
      {"the player's count", "[sound]\nalsa_numfrags = 3\n", 0, 3},
      {"both", "[sound]\nalsa_fragsize = 512\nalsa_numfrags = 2\n", 512, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (folder / "allegro.cfg").string();
    std::ofstream(path, std::ios::binary) << c.file;
    set_config_file(path.c_str());
    override_config_data("", 0);
    size_sound_buffer();
    EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), c.fragsize);
    EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), c.numfrags);
    flush_config_file();
    EXPECT_EQ(read_text(path), c.file);
    override_config_file(nullptr);
  }
}

// UTF-16 as Notepad's "Unicode" writes it, its byte-order mark first.
std::string utf16(const std::string &ascii, bool big_endian) {
  std::string out = big_endian ? "\xfe\xff" : "\xff\xfe";
  for (const char c : ascii) {
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

// The player's [sound] keys in each encoding the game reads its own section
// in: once the game has read its settings, as at start-up, the library sees
// them (silence asked for, the player's buffer sizes rather than the
// game's), the game's section as well, and the file keeps its bytes.
TEST_F(SoundBuffer, ThePlayersKeysCountInEveryEncodingTheGameReads) {
  const std::string crlf =
      "; \xc3\xa9t\xc3\xa9\r\n[sound]\r\ndigi_card = 0\r\nalsa_fragsize = 2048\r\n"
      "alsa_numfrags = 2\r\n\r\n[Gyrovel]\r\nfps = 30\r\n";
  std::string cr;
  for (const char c : crlf)
    if (c != '\n') cr += c;
  const std::pair<const char *, std::string> cases[] = {
      {"plain, CR LF", crlf},
      {"plain, LF",
       "[sound]\ndigi_card = 0\nalsa_fragsize = 2048\nalsa_numfrags = 2\n"
       "[Gyrovel]\nfps = 30\n"},
      {"old Mac line ends (CR)", cr},
      {"a UTF-8 byte-order mark (Notepad)", "\xef\xbb\xbf" + crlf},
      {"a UTF-8 byte-order mark and CR line ends", "\xef\xbb\xbf" + cr},
      {"UTF-16 little endian", utf16(crlf, false)},
      {"UTF-16 big endian", utf16(crlf, true)},
      {"UTF-16 little endian, CR line ends", utf16(cr, false)},
      {"Latin-1 before the section",
       "; caf\xe9\n[sound]\ndigi_card = 0\nalsa_fragsize = 2048\n"
       "alsa_numfrags = 2\n[Gyrovel]\nfps = 30\n"},
  };
  const std::string path = (folder / "allegro.cfg").string();
  for (const auto &[what, file] : cases) {
    SCOPED_TRACE(what);
    std::ofstream(path, std::ios::binary) << file;
    // As at start-up: the library reads its file, the game keeps it from
    // writing there, reads its settings, then sizes the sound's buffer.
    set_config_file(path.c_str());
    keep_library_from_writing_config();
    hiscore_path = path;
    char program[] = "gyrovel";
    char *argv[] = {program, nullptr};
    parse_command_line(1, argv);
    read_config_settings();
    size_sound_buffer();
    EXPECT_EQ(get_config_id("sound", "digi_card", DIGI_AUTODETECT), DIGI_NONE);
    EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), 2048);
    EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), 2);
    EXPECT_EQ(settings.fps, 30);
    flush_config_file();
    EXPECT_EQ(read_text(path), file);
    override_config_file(nullptr);
  }
  hiscore_path.clear();
  char program[] = "gyrovel";
  char *argv[] = {program, nullptr};
  parse_command_line(1, argv);
}

TEST(SilenceReason, SpeaksOnlyWhenTheGameIsSilentAgainstThePlayersWish) {
  const int alsa = AL_ID('A', 'L', 'S', 'A');
  const char *no_device = "Can not open card/pcm device";
  const struct {
    const char *what;
    int requested, installed, card;
    const char *why;
    const char *says;  // nullptr: silent
  } cases[] = {
      {"a device opened", DIGI_AUTODETECT, 0, alsa, "", nullptr},
      {"silence asked for", DIGI_NONE, 0, DIGI_NONE, "", nullptr},
      {"no device found", DIGI_AUTODETECT, 0, DIGI_NONE, no_device, no_device},
      {"the chosen driver failed", alsa, -1, alsa, no_device, no_device},
      {"no reason given", DIGI_AUTODETECT, 0, DIGI_NONE, "", "no sound device"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said = silence_reason(c.requested, c.installed, c.card, c.why);
    if (!c.says) {
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_NE(said.find("without sound"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << "one line";
  }
}

}  // namespace
