#pragma once
// Small spectral helpers for judging rendered audio in tests: the amplitude of one
// frequency (Hann-windowed Goertzel, scaled so a sine of amplitude A reads A),
// RMS and decibels; for blocks that hold a whole number of cycles, the exact
// complex amplitude of one bin (no window), a phase delay and a sine generator.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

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

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Complex amplitude of the tone at `hz` in a block holding whole cycles of it:
// A sin(w n + p) reads A e^(j (p - pi/2)).
inline std::complex<double> bin(std::span<const float> x, double rate, double hz) {
  std::complex<double> acc = 0.0;
  const double w = kTwoPi * hz / rate;
  for (std::size_t i = 0; i < x.size(); ++i) acc += double(x[i]) * std::polar(1.0, -w * double(i));
  return x.empty() ? acc : acc * (2.0 / double(x.size()));
}

inline double bin_amplitude(std::span<const float> x, double rate, double hz) { return std::abs(bin(x, rate, hz)); }

// Delay in samples of y against x at one frequency, from the phase difference,
// taken on the branch nearest `guess`.
inline double phase_delay(std::span<const float> x, std::span<const float> y, double rate, double hz, double guess) {
  const double w = kTwoPi * hz / rate;
  double d = std::arg(bin(x, rate, hz) / bin(y, rate, hz)) / w;
  const double period = kTwoPi / w;
  while (d < guess - period / 2) d += period;
  while (d > guess + period / 2) d -= period;
  return d;
}

inline std::vector<float> sine(std::size_t n, double rate, double hz, double amp = 1.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = float(amp * std::sin(kTwoPi * hz * double(i) / rate));
  return x;
}

}  // namespace tolvanel::test
