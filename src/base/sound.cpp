#include "base/sound.h"

#include <cstdio>

#include <allegro.h>

namespace {

int volume = MAX_VOLUME;
bool muted = false;

// The samples play_sound has started, for stop_sounds; the game has three.
// Pointers are only compared, never followed: one freed since is harmless.
constexpr int STARTED_KEPT = 8;
SAMPLE *started[STARTED_KEPT] = {};
int next_started = 0;

// The library's full volume for one sound.
constexpr int LIBRARY_FULL_VOLUME = 255;

constexpr const char *SOUND_SECTION = "sound";
// The library's driver asks ALSA for five periods of 1024 frames at 44.1 kHz:
// about 0.12 s between a sound's start and the ear. Three periods of about
// 12 ms hear it in 25 to 40 ms. Shorter periods (6 ms, however many) left
// gaps in the sound through PulseAudio's ALSA plugin on a busy machine.
constexpr int PERIODS = 3;
constexpr int PERIOD_MS = 12;
constexpr int DEFAULT_RATE = 44100;

bool player_set(const char *key) {
  return get_config_string(SOUND_SECTION, key, nullptr) != nullptr;
}

// The power of two nearest to `frames`: the driver makes its own period one.
int power_of_two_near(int frames) {
  int p = 1;
  while (p * 2 <= frames) p *= 2;
  return frames - p < p * 2 - frames ? p : p * 2;
}

}  // namespace

void set_sound_level(int percent, bool mute) {
  volume = percent < 0 ? 0 : percent > MAX_VOLUME ? MAX_VOLUME : percent;
  muted = mute;
}

bool sound_muted() { return muted; }

int sound_volume() { return volume; }

int sample_volume() {
  if (muted) return 0;
  // Rounded up, so that only 0 is silent.
  return (volume * LIBRARY_FULL_VOLUME + MAX_VOLUME - 1) / MAX_VOLUME;
}

void size_sound_buffer() {
  // One setting changed without the other would size neither as meant.
  if (player_set("alsa_fragsize") || player_set("alsa_numfrags")) return;
  int rate = get_config_int(SOUND_SECTION, "sound_freq", DEFAULT_RATE);
  if (rate <= 0) rate = DEFAULT_RATE;
  set_config_int(SOUND_SECTION, "alsa_fragsize", power_of_two_near(rate * PERIOD_MS / 1000));
  set_config_int(SOUND_SECTION, "alsa_numfrags", PERIODS);
}

std::string silence_reason(int requested, int installed, int card, const char *why) {
  if (requested == DIGI_NONE) return "";
  if (installed == 0 && card != DIGI_NONE) return "";
  std::string reason = why && *why ? why : "no driver found one";
  return "no sound device could be opened (" + reason + "), playing without sound";
}

void start_sound() {
  size_sound_buffer();
  const int requested = get_config_id(SOUND_SECTION, "digi_card", DIGI_AUTODETECT);
  const int installed = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
  // The library falls back to silence without a word; only digi_card tells.
  const std::string reason = silence_reason(requested, installed, digi_card, allegro_error);
  if (installed != 0) install_sound(DIGI_NONE, MIDI_NONE, nullptr);
  if (!reason.empty()) std::fprintf(stderr, "gyrovel: %s\n", reason.c_str());
}

void (*sound_observer)(const SAMPLE *sample) = nullptr;

void play_sound(SAMPLE *sample) {
  if (sound_observer) sound_observer(sample);
  const int level = sample_volume();
  if (level <= 0) return;
  bool known = false;
  for (const SAMPLE *kept : started) known = known || kept == sample;
  if (!known) {
    started[next_started] = sample;
    next_started = (next_started + 1) % STARTED_KEPT;
  }
  play_sample(sample, level, 128, 1000, 0);
}

void stop_sounds() {
  for (SAMPLE *sample : started)
    if (sample) stop_sample(sample);
}
