#include "fernhook/effects/chorus.h"

#include <cmath>

#include "fernhook/effects/lfo.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/random.h"
#include "fernhook/effects/response.h"

namespace fernhook::effects {

namespace {

constexpr std::uint32_t kLeftSeed = 0x9e3779b9u;
constexpr std::uint32_t kRightSeed = 0x85ebca6bu;

std::size_t line_length(float seconds, float rate) {
  return saturating_add(saturating_size(double(seconds) * double(rate)), 4);
}

float ramp_step(float seconds, float rate) {
  const float n = seconds * rate;
  return 1.0f / (n > 1.0f ? n : 1.0f);
}

std::array<DriftWalker, 2> fresh_walkers() {
  std::array<DriftWalker, 2> w{};
  w[0].seed = kLeftSeed;
  w[1].seed = kRightSeed;
  return w;
}

}  // namespace

float voice_pan(std::uint8_t count, unsigned index, float width) {
  if (count < 2) return 0.0f;
  return width * (2.0f * float(index) / float(count - 1) - 1.0f);
}

ChorusSweep chorus_sweep(float delay_ms, float depth_ms, float rate) {
  ChorusSweep sweep;
  sweep.centre = delay_ms * rate / 1000.0f;
  const float room = sweep.centre - 1.0f > 0.0f ? sweep.centre - 1.0f : 0.0f;
  sweep.depth = min_to(depth_ms * rate / 1000.0f, room);
  sweep.drift_room = room - sweep.depth;
  return sweep;
}

std::array<float, 8> ChorusFx::voice_gains(std::uint8_t count, float spread) {
  std::array<float, 8> g{};
  if (count == 0) return g;
  const unsigned n = count > 4 ? 4u : count;
  const float base = std::sqrt(2.0f / float(n));
  if (n == 1) {
    g[0] = g[1] = base * 0.70710677f;
    return g;
  }
  for (unsigned k = 0; k < n; ++k) {
    const float theta = (voice_pan(std::uint8_t(n), k, spread) + 1.0f) * kPi / 4.0f;
    g[2 * k] = base * std::cos(theta);
    g[2 * k + 1] = base * std::sin(theta);
  }
  return g;
}

ChorusFx::ChorusFx(float sample_rate)
    : left_line_(line_length(0.045f, running_rate(sample_rate))),
      right_line_(line_length(0.045f, running_rate(sample_rate))),
      drift_(fresh_walkers()),
      sample_rate_(running_rate(sample_rate)) {
  const std::uint32_t interval = saturating_u32(0.5 * double(sample_rate_));
  drift_interval_ = interval > 1 ? interval : 1;
  drift_coef_ = one_minus_exp(-2.0f / (0.3f * sample_rate_));
  step_10ms_ = ramp_step(0.01f, sample_rate_);
  step_20ms_ = ramp_step(0.02f, sample_rate_);
  set_simd_level(best_simd_level());
}

void ChorusFx::reset() {
  left_line_.clear();
  right_line_.clear();
  lfo_phase_ = 0.0;
  tone_.clear();
  tone_active_ = false;
  voice_count_ = 0;
  drift_ = fresh_walkers();
  gains_count_ = 0;
  gains_spread_ = -1.0f;
  voice_fade_ = 1.0f;
  shape_blend_ = 0.0f;
  input_ramp_ = 0.0f;
}

[[gnu::always_inline]] inline float ChorusFx::drift_offset(DriftWalker& w, float amount, float range) {
  if (++w.counter >= drift_interval_) {
    w.counter = 0;
    w.target = float(std::int32_t(xorshift32(w.seed))) * 4.656612873077393e-10f;  // 2^-31
  }
  w.first += drift_coef_ * (w.target - w.first);
  w.second += drift_coef_ * (w.first - w.second);
  return clamp_or(w.second * amount * kChorusDriftMs * sample_rate_ / 1000.0f, -range, range, 0.0f);
}

[[gnu::always_inline]] inline Stereo ChorusFx::wet_of(std::uint8_t count, const std::array<float, 8>& gains,
                                                       const ChorusTaps& t) const {
  if (count <= 1) {
    const float v = lfo_blend(t.phase, t.blend);
    return {left_line_.read_cubic(t.centre + t.offset_left + t.depth * v),
            right_line_.read_cubic(t.centre + t.offset_right + t.depth * v)};
  }
  // The voices side by side, one lane each: even voices read the left line,
  // odd ones the right. The wet sums add the voices in order, as one voice
  // after another would.
  const unsigned n = count < 4 ? count : 4u;
  const Quad phase = splat(t.phase) + Quad{0.0f, 1.0f, 2.0f, 3.0f} * t.voice_phase;
  Quad v{};
  if (t.blend <= 0.0f) {
    const Quad angle = lfo_sine_angle(phase);
    for (unsigned k = 0; k < n; ++k) v[k] = std::sin(angle[k]);
  } else {
    for (unsigned k = 0; k < n; ++k) v[k] = lfo_blend(phase[k], t.blend);
  }
  const Quad offset{t.offset_left, t.offset_right, t.offset_left, t.offset_right};
  const Quad delay = splat(t.centre) + offset + t.depth * v;
  // Both lines are written on every sample and cleared together, so they go in step.
  const Quad sample = read_cubic_lanes_in_step<4>({&left_line_, &right_line_, &left_line_, &right_line_}, delay);
  const Quad to_left = Quad{gains[0], gains[2], gains[4], gains[6]} * sample;
  const Quad to_right = Quad{gains[1], gains[3], gains[5], gains[7]} * sample;
  Stereo wet;
  for (unsigned k = 0; k < n; ++k) {
    wet.left += to_left[k];
    wet.right += to_right[k];
  }
  return wet;
}

Stereo ChorusFx::sum_voices(std::uint8_t count, const std::array<float, 8>& gains, const ChorusTaps& t) const {
  return wet_of(count, gains, t);
}

[[gnu::always_inline]] inline Stereo ChorusFx::step(Stereo in, const FxSettings& s) {
  const float rate = sample_rate_;

  // The lines are written before they are read: a read at delay d returns the
  // input d samples old. The written input fades in after a reset.
  if (input_ramp_ < 1.0f) input_ramp_ = min_to(input_ramp_ + step_10ms_, 1.0f);
  left_line_.write(std::isfinite(in.left) ? in.left * input_ramp_ : 0.0f);
  right_line_.write(std::isfinite(in.right) ? in.right * input_ramp_ : 0.0f);

  const Plan& plan = plan_.get({s.chorus_rate, s.chorus_delay, s.chorus_depth, s.chorus_phase}, [&] {
    Plan made;
    made.lfo_step = double(s.chorus_rate) / double(rate);
    made.sweep = chorus_sweep(finite_or(s.chorus_delay, 12.0f), finite_or(s.chorus_depth, 4.0f), rate);
    made.voice_phase = finite_or(s.chorus_phase, 90.0f) / 360.0f;
    return made;
  });
  const double increment = plan.lfo_step;
  if (std::isfinite(increment)) lfo_phase_ += increment;
  if (!(lfo_phase_ > 0.0 && lfo_phase_ < 1.0)) lfo_phase_ -= std::floor(lfo_phase_);  // inside, floor is 0

  ChorusTaps taps;
  taps.phase = float(lfo_phase_);
  const ChorusSweep& sweep = plan.sweep;
  taps.centre = sweep.centre;
  taps.depth = sweep.depth;
  taps.voice_phase = plan.voice_phase;

  // The drift wanders only within the room the depth leaves above 1 sample.
  if (s.chorus_drift > 0.0f) {
    taps.offset_left = drift_offset(drift_[0], s.chorus_drift, sweep.drift_room);
    taps.offset_right = drift_offset(drift_[1], s.chorus_drift, sweep.drift_room);
  }

  const float blend_target = s.chorus_shape == std::uint8_t(LfoShape::Triangle) ? 1.0f : 0.0f;
  if (voice_count_ == 0) {
    shape_blend_ = blend_target;
  } else if (shape_blend_ < blend_target) {
    shape_blend_ = min_to(shape_blend_ + step_20ms_, blend_target);
  } else if (shape_blend_ > blend_target) {
    shape_blend_ = max_to(shape_blend_ - step_20ms_, blend_target);
  }
  taps.blend = shape_blend_;

  // A change of voice count crossfades between the two voice sets over 10 ms;
  // a further change waits until that crossfade ends.
  const std::uint8_t wanted = s.chorus_voices == 0 ? 1 : (s.chorus_voices > 4 ? 4 : s.chorus_voices);
  if (voice_count_ == 0) {
    voice_count_ = wanted;
  } else if (wanted != voice_count_ && voice_fade_ >= 1.0f) {
    previous_count_ = voice_count_;
    voice_count_ = wanted;
    voice_fade_ = 0.0f;
  }

  const float spread = finite_or(s.chorus_spread, 1.0f);
  if (gains_count_ != voice_count_ || !(gains_spread_ == spread)) {
    gains_ = voice_gains(voice_count_, spread);
    gains_count_ = voice_count_;
    gains_spread_ = spread;
  }

  Stereo wet = wet_of(voice_count_, gains_, taps);
  if (voice_fade_ < 1.0f) {
    voice_fade_ = min_to(voice_fade_ + step_10ms_, 1.0f);
    const Stereo out = wet_of(previous_count_, voice_gains(previous_count_, spread), taps);
    wet = {out.left + voice_fade_ * (wet.left - out.left), out.right + voice_fade_ * (wet.right - out.right)};
  }

  // Tone: a one-pole lowpass on the wet signal, off at 20 kHz. It starts from
  // the current wet value so switching it in does not click.
  if (s.chorus_tone < 20000.0f) {
    tone_.tune(s.chorus_tone, rate);
    if (!tone_active_) {
      tone_.state = {normal_or_zero(wet.left), normal_or_zero(wet.right)};
      tone_active_ = true;
    }
    wet = tone_.process(wet);
  } else {
    tone_active_ = false;
  }

  const float mix = finite_or(s.chorus_mix, 0.0f);
  return {in.left + mix * (wet.left - in.left), in.right + mix * (wet.right - in.right)};
}

Stereo ChorusFx::step_sse2(ChorusFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo ChorusFx::step_avx2(ChorusFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void ChorusFx::set_simd_level(SimdLevel level) {
  step_ = level == SimdLevel::Avx2 && simd_level_available(level) ? &step_avx2 : &step_sse2;
}

}  // namespace fernhook::effects
