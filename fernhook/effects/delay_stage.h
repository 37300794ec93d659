#pragma once
// One side of the plate reverberator's figure-of-eight tank: a modulated
// allpass, a plain delay, a high-frequency damping one-pole, a second allpass
// and a last plain delay. Two of these, each feeding the other, make the tank.
// Also the pieces every reverb network shares: the per-loop gain triple and
// the rule that scales a reference delay length to the running rate.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"

namespace fernhook::effects {

// The gains of one feedback loop: the loop gain per pass, the share of the
// unfiltered signal in the feedback, and the damping one-pole's coefficient
// (its pole; 0 leaves the signal undamped).
struct LoopGains {
  float gain = 0.0f;
  float blend = 0.0f;
  float damping = 0.0f;
};

// A delay of `reference` samples at `reference_rate`, scaled to `rate`: the
// single-precision product first, rounded half away from zero, converted with
// saturation (negative and NaN give 0). Anything below 3 becomes 2.
std::size_t scaled_delay(float reference, float reference_rate, float rate);

// Length of a ring read at `delay` before it is written: the delay, any extra
// room a modulated read needs, and four samples of headroom (saturating).
std::size_t reverb_ring_length(std::size_t delay, std::size_t extra = 0);

// Rate at which the plate's published lengths, taps and excursion are given.
inline constexpr float kPlateReferenceRate = 29761.0f;

// The steps of one side that DelayStage::tick and DelayStage::tick_run share,
// on one sample (T a float) or on samples side by side (T a Float4). The
// modulated allpass with the coefficient c on the input x and its line's read
// a: what goes into line0 and line1.
template <typename T>
inline void tank_allpass(T x, T a, float c, T& w0, T& w1) {
  const T p = x + c * a;
  w0 = normal_or_zero(p);
  w1 = normal_or_zero(a - c * p);
}

// The damping one-pole on line1's read r1; high frequencies lose energy on
// every pass.
template <typename T>
inline T tank_damping(T r1, T state, const LoopGains& g) {
  return normal_or_zero((1.0f - g.damping) * r1 + g.damping * state);
}

// The second allpass with the coefficient c on line2's read r2, fed the loop
// from r1 and the damping state (`blend` keeps part of it undamped): what
// goes into line2 and line3.
template <typename T>
inline void tank_diffusion(T r1, T r2, T state, float c, const LoopGains& g, T& w2, T& w3) {
  const T p2 = r2 * c + g.gain * (g.blend * r1 + (1.0f - g.blend) * state);
  w2 = normal_or_zero(p2);
  w3 = normal_or_zero(r2 - c * p2);
}

struct DelayStage {
  // The four reference lengths (line0 .. line3 at 29761 Hz) and the extra room
  // the modulated allpass needs beyond its delay for the excursion.
  DelayStage(const std::array<float, 4>& reference_lengths, std::size_t extra, float sample_rate);

  // One sample through the side with the input x, the modulation of the first
  // allpass in samples and the tank's gains; the result is left in `output`.
  // Answers the summed magnitudes of what it stored (rings and damping).
  float tick(float x, float modulation, const LoopGains& gains);

  // n ticks (at most kMaxRun, and no more than the side's shortest read
  // distance, so that every read of the run lies behind its writes) with the
  // inputs x[i] and modulations modulation[i], on settled lines (as a
  // running plate's are); the bits of what sample i stored are ORed into
  // marks[i].
  void tick_run(const float* x, const float* modulation, const LoopGains& gains, std::size_t n,
                std::uint32_t* marks);

  // Silent lines, write positions 0, damping state and output 0; delays and
  // coefficients stay.
  void clear();

  DelayLine line0;  // modulated input allpass
  std::size_t line0_delay;
  float line0_coef = -0.7f;
  DelayLine line1;  // first plain delay
  DelayLine line2;  // second allpass
  std::size_t line2_delay;
  float line2_coef = 0.5f;
  DelayLine line3;  // last plain delay
  std::size_t line1_delay;
  std::size_t line3_delay;
  float damping_state = 0.0f;
  float output = 0.0f;  // the last value read from line3
};

}  // namespace fernhook::effects
