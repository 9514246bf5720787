#pragma once
// Sound, whole: the device (opened with a short output buffer, and a word
// on standard error when there is none to open), the level and the mute,
// which it alone keeps while the game runs, and the playing of every sound.
#include <string>

struct SAMPLE;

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

// The level every sound plays at: 0 to 100 percent (100 by default), and
// the mute, which M switches. Muted, or at 0, no sound is started at all:
// silence, not a quieter sound. Set from the settings at start-up; from then
// on these are the one state of the sound, which M changes.
constexpr int MAX_VOLUME = 100;
void set_sound_level(int volume, bool muted);
bool sound_muted();
int sound_volume();
// The volume to hand the library for a sound (0 to 255); 0: play none.
int sample_volume();

// Installs digital sound (no music). A game without a sound device still
// plays, silently, and says so in one line on standard error.
void start_sound();

// Every game sound, at the level above, centre pan, normal pitch, no loop;
// none at all while muted or at volume 0.
void play_sound(SAMPLE *sample);
// Stops every sound play_sound started that is still playing: a mute is
// silent at once. What it cut is never played again.
void stop_sounds();
// Tests listen here; the game never sets it.
extern void (*sound_observer)(const SAMPLE *sample);
