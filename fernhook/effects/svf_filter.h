#pragma once
// One channel of a topology-preserving-transform state-variable filter: two
// trapezoidal integrators whose band-pass, low-pass and high-pass taps are all
// available from one step. The Filter effect, the Distortion's Butterworth
// sections, the Rotary's band splits and the organ's low cut and formants are
// built from it.

#include <cmath>
#include <limits>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

// The three taps of one step.
struct SvfTaps {
  float lp = 0.0f;
  float bp = 0.0f;
  float hp = 0.0f;
};

// Damping of a Butterworth section (Q = 1/sqrt 2), as a single-precision constant.
inline constexpr float kButterworthDamping = 1.4142135f;

// The tap a mode listens to: the notch is the low-pass and high-pass taps
// together.
inline float svf_mode_tap(const SvfTaps& t, FilterMode mode) {
  switch (mode) {
    case FilterMode::Highpass: return t.hp;
    case FilterMode::Bandpass: return t.bp;
    case FilterMode::Notch: return t.lp + t.hp;
    case FilterMode::Lowpass: break;
  }
  return t.lp;
}

// The cutoff the resonant filter runs at: held to 20 Hz .. 0.45 rate (NaN -> 20),
// at the running rate (running_rate).
float svf_held_cutoff(float cutoff, float rate);

// The damping k = 1/Q of a resonance: 2 (1 - r) with r held to 0 .. 0.99
// (NaN -> 0), so Q runs from 0.5 at 0 to 50 at 0.99 and above.
float svf_damping(float resonance);

struct SvfFilter {
  float s1 = 0.0f;  // band-pass integrator
  float s2 = 0.0f;  // low-pass integrator
  float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
  float cached_rate = std::numeric_limits<float>::quiet_NaN();
  float g = 0.0f;  // tan(pi cutoff / rate) for the cached pair
  FilterMode mode = FilterMode::Lowpass;
  // The step's gains a1 = 1 / ((k + g) g + 1), a2 = g a1, a3 = g a2, kept with
  // g and the damping they were made for, so a steady filter does not divide
  // on every sample.
  float cached_k = std::numeric_limits<float>::quiet_NaN();
  float a1 = 0.0f;
  float a2 = 0.0f;
  float a3 = 0.0f;

  // One sample in the current mode. The cutoff is held to 20 Hz .. 0.45 rate,
  // the resonance to 0 .. 0.99 (Q = 1 / (2 (1 - r)), 0.5 up to 50).
  float update(float x, float cutoff, float resonance, float rate);

  // The core step with damping k (1/Q) at a cutoff the caller has already
  // limited. States that are not finite restart from 0 first; tan runs only
  // when the cutoff or the rate changes.
  SvfTaps step(float x, float cutoff, float rate, float k);

  // For a filter whose corner never moves: tune once with a limited cutoff,
  // a running rate and damping k, then step_tuned steps as step would with
  // those three, without comparing them every sample.
  void tune(float cutoff, float rate, float k);
  SvfTaps step_tuned(float x);

  // A Butterworth step (k = sqrt 2) at a cutoff held to 20 Hz .. 0.45 rate,
  // followed by the tiny-state flush.
  SvfTaps butterworth(float x, float cutoff, float rate);

  // Both states to 0 once both are below 1e-24.
  void flush_tiny() { flush_pair(s1, s2, 1e-24f); }

  // Running state back to silence; the coefficient cache and the mode stay.
  void clear_state() {
    s1 = 0.0f;
    s2 = 0.0f;
  }

 private:
  // The step at a rate that is already the running rate.
  SvfTaps step_at(float x, float cutoff, float rate, float k);
  // Both states from 0 when either is not finite.
  void restart_if_not_finite();
  // The integrators' step with the kept gains and damping k.
  SvfTaps tick(float x, float k);
};

// Inline: the organ and several effects step a handful of these per sample.
inline SvfTaps SvfFilter::step(float x, float cutoff, float rate, float k) {
  return step_at(x, cutoff, running_rate(rate), k);
}

inline void SvfFilter::tune(float cutoff, float rate, float k) {
  if (!(cutoff == cached_cutoff) || !(rate == cached_rate)) {
    cached_cutoff = cutoff;
    cached_rate = rate;
    g = std::tan(cutoff * kPi / rate);
    cached_k = std::numeric_limits<float>::quiet_NaN();
  }
  if (!(k == cached_k)) {
    cached_k = k;
    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = g * a1;
    a3 = g * a2;
  }
}

inline SvfTaps SvfFilter::step_at(float x, float cutoff, float rate, float k) {
  // At rest with no input the filter stays at rest; the tangent can wait.
  if (x == 0.0f && s1 == 0.0f && s2 == 0.0f) return {};
  restart_if_not_finite();
  tune(cutoff, rate, k);
  return tick(x, k);
}

inline SvfTaps SvfFilter::step_tuned(float x) {
  if (x == 0.0f && s1 == 0.0f && s2 == 0.0f) return {};
  restart_if_not_finite();
  return tick(x, cached_k);
}

inline void SvfFilter::restart_if_not_finite() {
  if (!std::isfinite(s1) || !std::isfinite(s2)) {
    s1 = 0.0f;
    s2 = 0.0f;
  }
}

inline SvfTaps SvfFilter::tick(float x, float k) {
  const float d = x - s2;
  const float bp = a1 * s1 + a2 * d;
  const float lp = s2 + a2 * s1 + a3 * d;
  s1 = 2.0f * bp - s1;
  s2 = 2.0f * lp - s2;
  return {lp, bp, x - k * bp - lp};
}

inline SvfTaps SvfFilter::butterworth(float x, float cutoff, float rate) {
  const float limit = 0.45f * (rate >= 1.0f ? rate : 1.0f);
  float fc = cutoff >= 20.0f ? cutoff : 20.0f;
  if (fc > limit) fc = limit;
  const SvfTaps t = step(x, fc, rate, kButterworthDamping);
  flush_tiny();
  return t;
}

}  // namespace fernhook::effects
