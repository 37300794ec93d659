#pragma once
// Small spectral helpers for judging rendered audio in tests: the amplitude of one
// frequency (Hann-windowed Goertzel, scaled so a sine of amplitude A reads A),
// RMS and decibels.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

namespace tolvanel::test {

inline double tone_amplitude(std::span<const float> x, double rate, double hz) {
  const std::size_t n = x.size();
  if (n < 2) return 0.0;
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0, window_sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    window_sum += hann;
    const double s0 = static_cast<double>(x[i]) * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  return 2.0 * std::sqrt(re * re + im * im) / window_sum;
}

inline double rms(std::span<const float> x) {
  if (x.empty()) return 0.0;
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

inline double to_db(double ratio) { return 20.0 * std::log10(ratio); }

// Equal-tempered frequency of a MIDI note at A4 = 440 Hz.
inline double note_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

}  // namespace tolvanel::test
