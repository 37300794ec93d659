#pragma once
// The Flanger effect: one short modulated delay per channel (30 ms lines), the
// right channel's LFO offset by a phase, feedback through an optional one-pole
// damping filter, and a dry/wet mix.

#include <array>
#include <cstddef>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/one_pole.h"
#include "fernhook/effects/settings.h"
#include "fernhook/simd.h"

namespace fernhook::effects {

// Where a channel's line is read for its LFO value (-1 .. 1), in samples:
// around the centre by the depth, never closer than 1 sample. The signal heard
// is one sample older, as the line is read before it is written.
inline float flanger_tap_delay(float centre, float depth, float lfo) {
  const float d = centre + depth * lfo;
  return d > 1.0f ? d : 1.0f;  // NaN -> 1
}

class FlangerFx {
 public:
  explicit FlangerFx(float sample_rate);

  // Silent lines, LFO at 0, damping back to off; the coefficient stays.
  void reset();

  Stereo process(Stereo in, const FxSettings& s) { return kernels_.step(*this, in, s); }

  // A run of n samples (1 .. kMaxRun) with the same settings: what n calls
  // of process() answer, to the bit, in the same state after.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                     const FxSettings& s) {
    kernels_.block(*this, in_left, in_right, out_left, out_right, n, s);
  }

  // The instruction set the sample and block steps run with (see
  // fernhook/simd.h); every level gives the same results to the bit.
  void set_simd_level(SimdLevel level) { kernels_ = simd_kernels().at(level); }

  double lfo_phase() const { return lfo_phase_; }

 private:
  struct Plan;

  const Plan& plan_for(const FxSettings& s);
  // A channel's read delay at an LFO phase.
  static float tap_delay(const Plan& plan, bool triangle, float phase);
  // One sample and one run, each inlined into an entry point per
  // instruction set.
  Stereo step(Stereo in, const FxSettings& s);
  void block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
             const FxSettings& s);
  static Stereo step_sse2(FlangerFx& fx, Stereo in, const FxSettings& s);
  static Stereo step_avx2(FlangerFx& fx, Stereo in, const FxSettings& s);
  static void block_sse2(FlangerFx& fx, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s);
  static void block_avx2(FlangerFx& fx, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s);

  DelayLine left_line_;
  DelayLine right_line_;
  double lfo_phase_ = 0.0;
  StereoOnePole damp_;
  float sample_rate_;
  // What the rate, depth, delay and phase settings give, kept with them: the
  // LFO step, and the depth and centre in samples with the right channel's
  // phase offset in cycles.
  struct Plan {
    double lfo_step = 0.0;
    float depth = 0.0f;
    float centre = 0.0f;
    float phase_offset = 0.0f;
  };
  KeptValue<Plan, 4> plan_;
  static const SimdKernels<EffectKernels<FlangerFx>>& simd_kernels();
  EffectKernels<FlangerFx> kernels_ = simd_kernels().chosen();
};

}  // namespace fernhook::effects
