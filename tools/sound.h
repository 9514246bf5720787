// Synthesised sound effects, written as plain 16-bit mono PCM WAV files.
#pragma once

#include <string>
#include <vector>

namespace gen {

// Low enough to keep the datafile small, high enough for a bright chime.
constexpr int SAMPLE_RATE = 22050;

// Samples in -1..1 at SAMPLE_RATE.
using Wave = std::vector<double>;

Wave pickup_chime();
Wave crash_burst();
Wave lap_blip();

// Writes the RIFF header and the samples; returns false when the file
// cannot be written.
bool write_wav(const std::string &path, const Wave &wave);

}  // namespace gen
