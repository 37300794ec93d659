#pragma once
// The Chorus effect: one to four voices read from a 45 ms delay line per
// channel, modulated by one LFO (sine, triangle or a crossfade between them)
// with a phase offset per voice, spread across the stereo field with
// constant-power pans, each line's delay wandering slowly by a deterministic
// random drift, a one-pole tone filter on the wet signal and a dry/wet mix.

#include <array>
#include <cstdint>

#include "fernhook/effects/delay_line.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/effects/one_pole.h"
#include "fernhook/effects/settings.h"
#include "fernhook/simd.h"

namespace fernhook::effects {

// A slow random walk: a new random target every half second, followed by two
// one-pole smoothers so the delay glides rather than steps.
struct DriftWalker {
  std::uint32_t seed = 0;
  float target = 0.0f;
  float first = 0.0f;
  float second = 0.0f;
  std::uint32_t counter = 0;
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

  Stereo process(Stereo in, const FxSettings& s) { return step_(*this, in, s); }

  // The instruction set the per-sample step runs with (the best the processor
  // has, unless set); every level gives the same results to the bit.
  void set_simd_level(SimdLevel level);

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
  float drift_offset(DriftWalker& w, float amount, float range);
  // One sample, inlined into an entry point per instruction set.
  Stereo step(Stereo in, const FxSettings& s);
  static Stereo step_sse2(ChorusFx& fx, Stereo in, const FxSettings& s);
  static Stereo step_avx2(ChorusFx& fx, Stereo in, const FxSettings& s);
  Stereo wet_of(std::uint8_t count, const std::array<float, 8>& gains, const ChorusTaps& taps) const;

  DelayLine left_line_;
  DelayLine right_line_;
  double lfo_phase_ = 0.0;
  StereoOnePole tone_;
  bool tone_active_ = false;
  std::array<DriftWalker, 2> drift_{};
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
  // What the rate, delay, depth and phase settings give, kept with them: the
  // LFO step, the sweep and the phase step from voice to voice.
  struct Plan {
    double lfo_step = 0.0;
    ChorusSweep sweep;
    float voice_phase = 0.0f;
  };
  KeptValue<Plan, 4> plan_;
  Stereo (*step_)(ChorusFx&, Stereo, const FxSettings&) = &step_sse2;
};

}  // namespace fernhook::effects
