#include "sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "base/geometry.h"
#include "noise.h"

namespace gen {

namespace {

// A few milliseconds of fade-in keeps every sound free of a starting click.
constexpr double ATTACK_SECONDS = 0.004;

int samples_for(double seconds) { return static_cast<int>(seconds * SAMPLE_RATE); }

double attack(double t) { return std::min(1.0, t / ATTACK_SECONDS); }

// Fades the last samples out so no sound ends on a click.
void fade_tail(Wave &w, double seconds) {
  const int n = std::min(static_cast<int>(w.size()), samples_for(seconds));
  for (int i = 0; i < n; ++i) w[w.size() - 1 - i] *= static_cast<double>(i) / n;
}

void normalise(Wave &w, double peak) {
  double max_abs = 0.0;
  for (double s : w) max_abs = std::max(max_abs, std::fabs(s));
  if (max_abs <= 0.0) return;
  for (double &s : w) s *= peak / max_abs;
}

// A struck bell-like note: a sine with a quieter octave, decaying fast.
void add_bell(Wave &w, double start_s, double freq_hz, double decay_per_s, double gain) {
  const int first = samples_for(start_s);
  for (int i = first; i < static_cast<int>(w.size()); ++i) {
    const double t = static_cast<double>(i - first) / SAMPLE_RATE;
    const double env = attack(t) * std::exp(-decay_per_s * t);
    w[i] += gain * env *
            (std::sin(2 * PI * freq_hz * t) + 0.3 * std::sin(2 * PI * 2 * freq_hz * t) +
             0.1 * std::sin(2 * PI * 3 * freq_hz * t));
  }
}

void write_u16(std::ofstream &out, unsigned v) {
  out.put(static_cast<char>(v & 0xff));
  out.put(static_cast<char>((v >> 8) & 0xff));
}

void write_u32(std::ofstream &out, std::uint32_t v) {
  write_u16(out, v & 0xffff);
  write_u16(out, v >> 16);
}

}  // namespace

Wave pickup_chime() {
  // Two quick rising notes (E6 then B6): reads as "got it" even when several
  // pickups are taken in a row.
  const double LENGTH_S = 0.40;
  const double FIRST_HZ = 1318.5;
  const double SECOND_HZ = 1975.5;
  const double SECOND_START_S = 0.06;
  const double DECAY_PER_S = 11.0;
  Wave w(samples_for(LENGTH_S), 0.0);
  add_bell(w, 0.0, FIRST_HZ, DECAY_PER_S, 0.7);
  add_bell(w, SECOND_START_S, SECOND_HZ, DECAY_PER_S, 1.0);
  fade_tail(w, 0.03);
  const double PEAK = 0.6;
  normalise(w, PEAK);
  return w;
}

Wave crash_burst() {
  // Noise through a low-pass filter that closes as the sound dies, over a
  // falling thump: a rough, heavy impact.
  const double LENGTH_S = 0.75;
  const double NOISE_DECAY_PER_S = 6.0;
  const double THUMP_START_HZ = 140.0;
  const double THUMP_END_HZ = 40.0;
  const double THUMP_DECAY_PER_S = 9.0;
  Wave w(samples_for(LENGTH_S), 0.0);
  Random rng(0xC0FFEEu);
  double filtered = 0.0;
  double thump_phase = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double noise = rng.range(-1.0, 1.0);
    // One-pole low-pass: bright at the hit, dull as it fades.
    const double cutoff = 0.5 * std::exp(-4.0 * t) + 0.04;
    filtered += cutoff * (noise - filtered);
    const double freq = THUMP_END_HZ + (THUMP_START_HZ - THUMP_END_HZ) * std::exp(-8.0 * t);
    thump_phase += 2 * PI * freq / SAMPLE_RATE;
    const double thump = std::sin(thump_phase) * std::exp(-THUMP_DECAY_PER_S * t);
    w[i] = attack(t) * (1.6 * filtered * std::exp(-NOISE_DECAY_PER_S * t) + 0.8 * thump);
  }
  fade_tail(w, 0.05);
  const double PEAK = 0.85;
  normalise(w, PEAK);
  return w;
}

Wave lap_blip() {
  // A short, soft tick that slides slightly upward: it can sound every
  // second or so without becoming tiresome.
  const double LENGTH_S = 0.07;
  const double START_HZ = 660.0;
  const double END_HZ = 880.0;
  Wave w(samples_for(LENGTH_S), 0.0);
  double phase = 0.0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double u = static_cast<double>(i) / w.size();  // 0..1 through the blip
    phase += 2 * PI * (START_HZ + (END_HZ - START_HZ) * u) / SAMPLE_RATE;
    const double envelope = std::sin(PI * u);  // rises and falls without clicks
    w[i] = envelope * envelope * std::sin(phase);
  }
  const double PEAK = 0.3;
  normalise(w, PEAK);
  return w;
}

bool write_wav(const std::string &path, const Wave &wave) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  const unsigned CHANNELS = 1;
  const unsigned BITS_PER_SAMPLE = 16;
  const unsigned BYTES_PER_FRAME = CHANNELS * BITS_PER_SAMPLE / 8;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(wave.size()) * BYTES_PER_FRAME;
  const std::uint32_t FMT_CHUNK_BYTES = 16;
  const unsigned PCM_FORMAT = 1;

  out.write("RIFF", 4);
  write_u32(out, 4 + (8 + FMT_CHUNK_BYTES) + (8 + data_bytes));
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  write_u32(out, FMT_CHUNK_BYTES);
  write_u16(out, PCM_FORMAT);
  write_u16(out, CHANNELS);
  write_u32(out, SAMPLE_RATE);
  write_u32(out, SAMPLE_RATE * BYTES_PER_FRAME);
  write_u16(out, BYTES_PER_FRAME);
  write_u16(out, BITS_PER_SAMPLE);
  out.write("data", 4);
  write_u32(out, data_bytes);
  const double FULL_SCALE = 32767.0;
  for (double s : wave) {
    const long v = std::lround(std::max(-1.0, std::min(1.0, s)) * FULL_SCALE);
    write_u16(out, static_cast<unsigned>(v) & 0xffff);
  }
  return static_cast<bool>(out);
}

}  // namespace gen
