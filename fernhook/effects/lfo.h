#pragma once
// LFO waveforms of the modulated-delay effects, as functions of a phase in
// cycles. The triangle is in phase with the sine: 0 at 0, +1 at a quarter
// cycle, -1 at three quarters.

#include <cmath>

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

// The sine's argument, 2 pi phase; T a float or four of them.
template <typename T>
[[gnu::always_inline]] inline T lfo_sine_angle(T phase) {
  return 2.0f * kPi * phase;
}

inline float lfo_sine(float phase) { return std::sin(lfo_sine_angle(phase)); }

inline float lfo_triangle(float phase) {
  const float f = phase - std::floor(phase);
  if (f < 0.25f) return 4.0f * f;
  if (f < 0.75f) return 2.0f - 4.0f * f;
  return 4.0f * f - 4.0f;
}

// 0 the sine, 1 the triangle, between a crossfade of the two.
inline float lfo_blend(float phase, float blend) {
  if (blend <= 0.0f) return lfo_sine(phase);
  if (blend >= 1.0f) return lfo_triangle(phase);
  return (1.0f - blend) * lfo_sine(phase) + blend * lfo_triangle(phase);
}

}  // namespace fernhook::effects
