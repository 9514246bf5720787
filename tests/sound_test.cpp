// The sound device: the short output buffer the game asks the library's ALSA
// driver for, never at the cost of the player's own settings or file, and
// the one line that says why the game is silent when the player did not ask
// for silence.
#include <allegro.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/sound.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SoundBuffer : HeadlessTest {
  void SetUp() override {
    HeadlessTest::SetUp();
    folder = fs::temp_directory_path() / ("gyrovel-sound-" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    override_config_file(nullptr);
    set_config_data("", 0);
    fs::remove_all(folder);
  }
  fs::path folder;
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
    if (rate_hz > 0) EXPECT_GE(static_cast<double>(period) / rate_hz, 0.010);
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
    EXPECT_EQ(read_bytes(path), c.file);
    override_config_file(nullptr);
  }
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
