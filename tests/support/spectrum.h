#pragma once
// Test-only spectrum helpers: a single-bin DFT (Goertzel-style direct sum) for
// measuring the level and phase of one tone in a block of samples, and a sine
// generator. Choose frequencies that fit a whole number of cycles into the
// block and no window is needed.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace test_support {

inline constexpr double kTwoPi = 6.283185307179586;

// Complex amplitude of the tone at freq: a sine of amplitude A and phase p
// (A sin(w n + p)) gives magnitude A.
inline std::complex<double> tone(const float* x, std::size_t n, double freq, double rate) {
  std::complex<double> acc = 0.0;
  const double w = kTwoPi * freq / rate;
  for (std::size_t i = 0; i < n; ++i) acc += double(x[i]) * std::polar(1.0, -w * double(i));
  return acc * (2.0 / double(n));
}

inline std::complex<double> tone(const std::vector<float>& x, double freq, double rate) {
  return tone(x.data(), x.size(), freq, rate);
}

inline double amplitude(const std::vector<float>& x, double freq, double rate) {
  return std::abs(tone(x, freq, rate));
}

inline double to_db(double gain) { return 20.0 * std::log10(gain > 1e-30 ? gain : 1e-30); }

inline std::vector<float> sine(std::size_t n, double freq, double rate, double amp = 1.0, double phase = 0.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = float(amp * std::sin(kTwoPi * freq * double(i) / rate + phase));
  return x;
}

// Delay in samples of y against x at one frequency, from the phase difference
// (unwrapped by a rough guess of the delay).
inline double phase_delay(const std::vector<float>& x, const std::vector<float>& y, double freq, double rate,
                          double guess) {
  const double w = kTwoPi * freq / rate;
  double d = std::arg(tone(x, freq, rate) / tone(y, freq, rate)) / w;
  const double period = kTwoPi / w;
  while (d < guess - period / 2) d += period;
  while (d > guess + period / 2) d -= period;
  return d;
}

}  // namespace test_support
