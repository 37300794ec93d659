#pragma once
// Small numeric guards shared by the effects and the organ engine: the running
// sample rate, setting fallbacks, denormal flushing, saturating buffer sizes and
// the one-pole coefficients. Everything here is allocation-free and safe to
// call per sample.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fernhook/lanes.h"

namespace fernhook::effects {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr double kPiD = 3.14159265358979323846;

// The organ and the effects run at the host's rate, raised to 8000 Hz when it
// is lower or not a number, and capped so that no buffer sized from the rate
// can grow past what a real machine holds.
inline constexpr float kMinSampleRate = 8000.0f;
inline constexpr float kMaxSampleRate = 768000.0f;

inline float running_rate(float rate) {
  if (!std::isfinite(rate) || rate < kMinSampleRate) return kMinSampleRate;
  if (rate > kMaxSampleRate) return kMaxSampleRate;
  return rate;
}

// A setting that is not finite falls back to a fixed value. (The guards'
// forms for lanes, fernhook/lanes.h, are overloads of these.)
using fernhook::finite_or;
inline float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Clamp with an explicit answer for NaN (std::clamp would pass NaN through);
// infinities clamp like any other value. A setting whose infinities must fall
// back too takes finite_or first.
inline float clamp_or(float v, float lo, float hi, float if_nan) {
  if (std::isnan(v)) return if_nan;
  return v < lo ? lo : (v > hi ? hi : v);
}

// std::fmin and std::fmax against a bound that is never NaN: the same answers
// to the bit, signed zeros and a NaN value (which gives the bound) included,
// without the library call.
inline float min_to(float v, float bound) { return v < bound ? v : bound; }
inline float max_to(float v, float bound) { return v > bound ? v : bound; }

// Only normal finite numbers survive; zero, subnormals, infinities and NaN
// become 0. Used for states written back into lines and one-pole memories.
using fernhook::normal_or_zero;
inline float normal_or_zero(float v) {
  const float a = std::fabs(v);  // NaN fails both tests
  return (a >= std::numeric_limits<float>::min() && a <= std::numeric_limits<float>::max()) ? v : 0.0f;
}

// Both states of a two-state filter go to 0 together once both are tiny, so a
// decaying filter never lingers in the denormal range.
template <typename T>
inline void flush_pair(T& a, T& b, T threshold) {
  if (std::fabs(a) < threshold && std::fabs(b) < threshold) {
    a = T(0);
    b = T(0);
  }
}

// Whether two samples are the same to the bit: a stereo effect whose two
// channels hold the same state and are fed the same bits answers the same
// bits on both, and may work one channel out for the two.
inline bool same_bits(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// A value worked out from some float settings, kept with the settings' bits
// and worked out again only when one of them changes in any bit (so -0 and
// each NaN count as settings of their own, and the answer is always what a
// fresh computation gives).
template <typename T, std::size_t N>
struct KeptValue {
  std::array<std::uint32_t, N> seen{};
  bool known = false;
  T value{};

  template <typename Make>
  const T& get(const std::array<float, N>& settings, Make&& make) {
    std::array<std::uint32_t, N> now;
    std::memcpy(now.data(), settings.data(), sizeof now);
    if (!known || now != seen) {
      seen = now;
      known = true;
      value = make();
    }
    return value;
  }
};

// Non-negative sample count from a real number, saturating instead of
// overflowing; NaN and negative values give 0.
inline std::size_t saturating_size(double samples) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::size_t>::max());
  if (!(samples > 0.0)) return 0;
  if (samples >= kMax) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(samples);
}

inline std::size_t saturating_add(std::size_t a, std::size_t b) {
  const std::size_t sum = a + b;
  return sum < a ? std::numeric_limits<std::size_t>::max() : sum;
}

inline std::uint32_t saturating_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

// One-pole lowpass coefficient for a corner fc: c = -expm1(-2 pi fc / rate),
// so that y += c (x - y) has its -3 dB point near fc.
inline float one_pole_coef(float fc, float rate) { return -std::expm1(-2.0f * kPi * fc / rate); }

// The pole of that one-pole, e^(-2 pi fc / rate): y = (1 - p) x + p y.
inline float one_pole_pole(float fc, float rate) { return std::exp(-2.0f * kPi * fc / rate); }

// The one-pole coefficient of a time constant, 1 - e^(-1 / (T rate)), worked
// out as -expm1 in single precision (the organ's smoothing and fades).
inline float time_constant_coef(float seconds, float rate) { return -std::expm1(-1.0f / (seconds * rate)); }

// 1 - e^x in single precision, in that form. The effects' level followers,
// drift and directivity coefficients are defined by it; near x = 0 its
// rounding differs from -expm1's, and those coefficients keep it.
inline float one_minus_exp(float x) { return 1.0f - std::exp(x); }

// The same with the corner clamped into 10 Hz .. 0.45 rate, the form every
// tone, damping and cut filter of the rack uses.
inline float clamped_one_pole_coef(float fc, float rate) {
  const float hi = 0.45f * rate;
  float f = fc > 10.0f ? fc : 10.0f;  // NaN -> 10
  if (f > hi) f = hi;
  return one_pole_coef(f, rate);
}

}  // namespace fernhook::effects
