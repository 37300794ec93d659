#pragma once
// The Chorus effect: one to four voices read from a 45 ms delay line per
// channel, modulated by one LFO (sine, triangle or a crossfade between them)
// with a phase offset per voice, spread across the stereo field with
// constant-power pans, each line's delay wandering slowly by a deterministic
// random drift, a one-pole tone filter on the wet signal and a dry/wet mix.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/one_pole.h"
#include "fernhook/effects/settings.h"
#include "fernhook/lanes.h"
#include "fernhook/simd.h"

namespace fernhook::effects {

// Slow random walks, one for each line, side by side: the left line's in
// lane 0 of the quads, the right's in lane 1. Both take a new random target
// every half second and follow it through two one-pole smoothers, so the
// delay glides rather than steps.
struct DriftWalkers {
  std::array<std::uint32_t, 2> seed{};
  std::uint32_t counter = 0;
  Float4 target{};
  Float4 first{};
  Float4 second{};
};

// What the voices of one sample read: the LFO phase of voice 0, the phase step
// from voice to voice (cycles), the shape blend, and the delays in samples.
struct ChorusTaps {
  float phase = 0.0f;
  float voice_phase = 0.0f;
  float blend = 0.0f;
  float centre = 0.0f;
  float depth = 0.0f;
  float offset_left = 0.0f;
  float offset_right = 0.0f;
};

// How far the drift moves a line's delay at full swing and drift 1.
inline constexpr float kChorusDriftMs = 1.6f;

// The delays the voices sweep, in samples at `rate`: the centre, the depth
// held so that the shortest delay stays 1 sample, and the room that leaves for
// the drift either way. A delay under 1 sample leaves no depth and no room.
struct ChorusSweep {
  float centre = 0.0f;
  float depth = 0.0f;
  float drift_room = 0.0f;
};
ChorusSweep chorus_sweep(float delay_ms, float depth_ms, float rate);

class ChorusFx {
 public:
  explicit ChorusFx(float sample_rate);

  // Silent lines, LFO and drift back to their start, voices and shape set
  // afresh on the next sample, and the input fading in again over 10 ms.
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

  // Left and right gain of voices 0..3 for `count` voices at `spread`:
  // constant-power pans from hard left to hard right at spread 1.
  static std::array<float, 8> voice_gains(std::uint8_t count, float spread);

  // The wet signal of one voice set.
  Stereo sum_voices(std::uint8_t count, const std::array<float, 8>& gains, const ChorusTaps& taps) const;

  double lfo_phase() const { return lfo_phase_; }
  std::uint8_t voice_count() const { return voice_count_; }
  float voice_fade() const { return voice_fade_; }
  float shape_blend() const { return shape_blend_; }
  float input_ramp() const { return input_ramp_; }

 private:
  struct Plan;

  const Plan& plan_for(const FxSettings& s);
  // The walks moved on a sample: the left and right delay offsets in lanes
  // 0 and 1.
  Float4 drift_offsets(DriftWalkers& w, float amount, float range) const;
  // The input the lines take on a sample, fading in after a reset.
  Stereo next_input(Stereo in);
  // The LFO and drift moved on a sample: the taps of the voices but their
  // shape blend.
  ChorusTaps next_taps(const Plan& plan, const FxSettings& s);
  // The shape blend and the voice count moved on a sample, and the gains
  // of the voices now sounding.
  void move_voices(const FxSettings& s);
  // Whether move_voices changes nothing on this sample or on any later one
  // with these settings: no crossfade of shapes or voice sets under way or
  // about to start.
  bool voices_steady(const FxSettings& s) const;
  // Whether the tone filter takes a sample whose wet signal is `wet`: then
  // tuned, and started from that signal where it was out.
  bool tone_in(Stereo wet, const FxSettings& s);
  // One sample and one run, each inlined into an entry point per
  // instruction set; a run whose voices are steady goes in stretches.
  Stereo step(Stereo in, const FxSettings& s);
  void block(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
             const FxSettings& s);
  void steady_stretch(const float* in_left, const float* in_right, float* out_left, float* out_right, std::size_t n,
                      const FxSettings& s);
  static Stereo step_sse2(ChorusFx& fx, Stereo in, const FxSettings& s);
  static Stereo step_avx2(ChorusFx& fx, Stereo in, const FxSettings& s);
  static void block_sse2(ChorusFx& fx, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s);
  static void block_avx2(ChorusFx& fx, const float* in_left, const float* in_right, float* out_left,
                         float* out_right, std::size_t n, const FxSettings& s);
  Stereo wet_of(std::uint8_t count, const std::array<float, 8>& gains, const ChorusTaps& taps) const;

  DelayLine left_line_;
  DelayLine right_line_;
  double lfo_phase_ = 0.0;
  StereoOnePole tone_;
  bool tone_active_ = false;
  DriftWalkers drift_;
  std::uint32_t drift_interval_;
  float drift_coef_;
  std::array<float, 8> gains_{};
  std::uint8_t gains_count_ = 0;
  float gains_spread_ = -1.0f;
  std::uint8_t voice_count_ = 0;
  std::uint8_t previous_count_ = 0;
  float voice_fade_ = 1.0f;
  float shape_blend_ = 0.0f;
  float input_ramp_ = 0.0f;
  float step_10ms_;
  float step_20ms_;
  float sample_rate_;
  // The most samples a stretch writes ahead of its reads: with more, a later
  // write of the stretch could land on the four samples of the longest read.
  std::size_t stretch_limit_;
  // What the rate, delay, depth and phase settings give, kept with them: the
  // LFO step, the sweep and the phase step from voice to voice.
  struct Plan {
    double lfo_step = 0.0;
    ChorusSweep sweep;
    float voice_phase = 0.0f;
  };
  KeptValue<Plan, 4> plan_;
  static const SimdKernels<EffectKernels<ChorusFx>>& simd_kernels();
  EffectKernels<ChorusFx> kernels_ = simd_kernels().chosen();
};

}  // namespace fernhook::effects
