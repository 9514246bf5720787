#pragma once
// The sound device: opened with a short output buffer, and a word on
// standard error when there is none to open.
#include <string>

// Sizes the library's ALSA output buffer for about 35 ms instead of its own
// 0.12 s, in memory only: keys the player has set in the library's [sound]
// section are left as they are, and nothing is written to any file. Needs
// the library's configuration held in memory by an override
// (keep_library_from_writing_config) so the values are never saved.
void size_sound_buffer();

// Why the game is silent although the player did not ask for silence, or ""
// when it is not: `requested` is the [sound] digi_card the player set (or
// DIGI_AUTODETECT), `installed` what install_sound returned, `card` the
// digi_card the library settled on and `why` its allegro_error.
std::string silence_reason(int requested, int installed, int card, const char *why);

// The level every sound plays at, as the player set it: 0 to 100 percent
// (100 by default), and the mute, which M switches. Muted, or at 0, no sound
// is started at all: silence, not a quieter sound.
constexpr int MAX_VOLUME = 100;
void set_sound_level(int volume, bool muted);
bool sound_muted();
// The volume to hand the library for a sound (0 to 255); 0: play none.
int sample_volume();

// Installs digital sound (no music). A game without a sound device still
// plays, silently, and says so in one line on standard error.
void start_sound();
