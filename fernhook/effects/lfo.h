#pragma once
// LFO waveforms of the modulated-delay effects, as functions of a phase in
// cycles. The triangle is in phase with the sine: 0 at 0, +1 at a quarter
// cycle, -1 at three quarters.

#include <cmath>
#include <cstddef>

#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"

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

// One sample's step of an LFO phase in cycles: a finite increment added, and
// the phase brought back into 0 .. 1 when it leaves it.
[[gnu::always_inline]] inline void advance_lfo_phase(double& phase, double increment) {
  if (std::isfinite(increment)) phase += increment;
  if (!(phase > 0.0 && phase < 1.0)) phase -= std::floor(phase);  // inside, floor is 0
}

// 0 the sine, 1 the triangle, between a crossfade of the two.
inline float lfo_blend(float phase, float blend) {
  if (blend <= 0.0f) return lfo_sine(phase);
  if (blend >= 1.0f) return lfo_triangle(phase);
  return (1.0f - blend) * lfo_sine(phase) + blend * lfo_triangle(phase);
}

// lfo_triangle, or else lfo_sine, of the phases p[0] .. p[n - 1] into v, for
// a run of samples: the sines' arguments four at a time (both arrays hold
// whole quads of them), then the calls one after another.
[[gnu::always_inline]] inline void lfo_run(const float* p, std::size_t n, bool triangle, float* v) {
  if (triangle) {
    for (std::size_t i = 0; i < n; ++i) v[i] = lfo_triangle(p[i]);
    return;
  }
  for (std::size_t i = 0; i < n; i += 4) store(v + i, lfo_sine_angle(load<Float4>(p + i)));
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(v[i]);
}

}  // namespace fernhook::effects
