#include "fernhook/effects/chorus.h"

#include <algorithm>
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

DriftWalkers fresh_walkers() {
  DriftWalkers w;
  w.seed = {kLeftSeed, kRightSeed};
  return w;
}

// clamp_or(v, lo, hi, 0), lane by lane.
[[gnu::always_inline]] inline Float4 clamp_or_zero(Float4 v, float lo, float hi) {
  const Float4 held = v < lo ? splat<Float4>(lo) : (v > hi ? splat<Float4>(hi) : v);
  return Float4(Int4(held) & (v == v));
}

float blend_target(const FxSettings& s) { return s.chorus_shape == std::uint8_t(LfoShape::Triangle) ? 1.0f : 0.0f; }

std::uint8_t wanted_voices(const FxSettings& s) {
  return s.chorus_voices == 0 ? 1 : (s.chorus_voices > 4 ? 4 : s.chorus_voices);
}

// A voice's delay for its LFO value v; T a float or four of them.
template <typename T>
[[gnu::always_inline]] inline T voice_delay(T centre, T offset, float depth, T v) {
  return centre + offset + depth * v;
}

// What a line takes of an input sample at a point of the fade-in: a finite
// sample scaled, anything else 0.
[[gnu::always_inline]] inline float ramped(float x, float ramp) { return std::isfinite(x) ? x * ramp : 0.0f; }

// The same for four samples, lane by lane.
[[gnu::always_inline]] inline Float4 ramped(Float4 x, float ramp) {
  return Float4(Int4(x * ramp) & finite_lanes(x));
}

// The dry/wet mix; T a float or four of them.
template <typename T>
[[gnu::always_inline]] inline T dry_wet(T in, T wet, float mix) {
  return in + mix * (wet - in);
}

// Voice k's sample into the wet sums, through its left and right gains.
template <typename T>
[[gnu::always_inline]] inline void add_voice(T& left, T& right, const std::array<float, 8>& gains, unsigned k,
                                             T sample) {
  left += gains[2 * k] * sample;
  right += gains[2 * k + 1] * sample;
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
  // The store's places beyond the line's length, plus 1.
  stretch_limit_ = std::min(kMaxRun, left_line_.mask() + 1 - left_line_.size() + 1);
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

[[gnu::always_inline]] inline Float4 ChorusFx::drift_offsets(DriftWalkers& w, float amount, float range) const {
  if (++w.counter >= drift_interval_) {
    w.counter = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      w.target[k] = float(std::int32_t(xorshift32(w.seed[k]))) * 4.656612873077393e-10f;  // 2^-31
    }
  }
  w.first += drift_coef_ * (w.target - w.first);
  w.second += drift_coef_ * (w.first - w.second);
  return clamp_or_zero(w.second * amount * kChorusDriftMs * sample_rate_ / 1000.0f, -range, range);
}

[[gnu::always_inline]] inline Stereo ChorusFx::wet_of(std::uint8_t count, const std::array<float, 8>& gains,
                                                       const ChorusTaps& t) const {
  if (count <= 1) {
    const float v = lfo_blend(t.phase, t.blend);
    return {left_line_.read_cubic(voice_delay(t.centre, t.offset_left, t.depth, v)),
            right_line_.read_cubic(voice_delay(t.centre, t.offset_right, t.depth, v))};
  }
  // The voices side by side, one lane each: even voices read the left line,
  // odd ones the right. The wet sums add the voices in order, as one voice
  // after another would.
  const unsigned n = count < 4 ? count : 4u;
  const Float4 phase = splat<Float4>(t.phase) + Float4{0.0f, 1.0f, 2.0f, 3.0f} * t.voice_phase;
  Float4 v{};
  if (t.blend <= 0.0f) {
    const Float4 angle = lfo_sine_angle(phase);
    for (unsigned k = 0; k < n; ++k) v[k] = std::sin(angle[k]);
  } else {
    for (unsigned k = 0; k < n; ++k) v[k] = lfo_blend(phase[k], t.blend);
  }
  const Float4 offset{t.offset_left, t.offset_right, t.offset_left, t.offset_right};
  const Float4 delay = voice_delay(splat<Float4>(t.centre), offset, t.depth, v);
  // Both lines are written on every sample and cleared together, so they go in step.
  const Float4 sample = read_cubic_lanes_in_step<4>({&left_line_, &right_line_, &left_line_, &right_line_}, delay);
  Stereo wet;
  for (unsigned k = 0; k < n; ++k) add_voice(wet.left, wet.right, gains, k, sample[k]);
  return wet;
}

Stereo ChorusFx::sum_voices(std::uint8_t count, const std::array<float, 8>& gains, const ChorusTaps& t) const {
  return wet_of(count, gains, t);
}

[[gnu::always_inline]] inline const ChorusFx::Plan& ChorusFx::plan_for(const FxSettings& s) {
  const float rate = sample_rate_;
  return plan_.get({s.chorus_rate, s.chorus_delay, s.chorus_depth, s.chorus_phase}, [&] {
    Plan made;
    made.lfo_step = double(s.chorus_rate) / double(rate);
    made.sweep = chorus_sweep(finite_or(s.chorus_delay, 12.0f), finite_or(s.chorus_depth, 4.0f), rate);
    made.voice_phase = finite_or(s.chorus_phase, 90.0f) / 360.0f;
    return made;
  });
}

[[gnu::always_inline]] inline Stereo ChorusFx::next_input(Stereo in) {
  // The lines are written before they are read: a read at delay d returns the
  // input d samples old. The written input fades in after a reset.
  if (input_ramp_ < 1.0f) input_ramp_ = min_to(input_ramp_ + step_10ms_, 1.0f);
  return {ramped(in.left, input_ramp_), ramped(in.right, input_ramp_)};
}

[[gnu::always_inline]] inline ChorusTaps ChorusFx::next_taps(const Plan& plan, const FxSettings& s) {
  advance_lfo_phase(lfo_phase_, plan.lfo_step);
  ChorusTaps taps;
  taps.phase = float(lfo_phase_);
  const ChorusSweep& sweep = plan.sweep;
  taps.centre = sweep.centre;
  taps.depth = sweep.depth;
  taps.voice_phase = plan.voice_phase;

  // The drift wanders only within the room the depth leaves above 1 sample.
  if (s.chorus_drift > 0.0f) {
    const Float4 offset = drift_offsets(drift_, s.chorus_drift, sweep.drift_room);
    taps.offset_left = offset[0];
    taps.offset_right = offset[1];
  }
  return taps;
}

[[gnu::always_inline]] inline void ChorusFx::move_voices(const FxSettings& s) {
  const float target = blend_target(s);
  if (voice_count_ == 0) {
    shape_blend_ = target;
  } else if (shape_blend_ < target) {
    shape_blend_ = min_to(shape_blend_ + step_20ms_, target);
  } else if (shape_blend_ > target) {
    shape_blend_ = max_to(shape_blend_ - step_20ms_, target);
  }

  // A change of voice count crossfades between the two voice sets over 10 ms;
  // a further change waits until that crossfade ends.
  const std::uint8_t wanted = wanted_voices(s);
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
}

[[gnu::always_inline]] inline bool ChorusFx::voices_steady(const FxSettings& s) const {
  return voice_count_ != 0 && voice_fade_ >= 1.0f && wanted_voices(s) == voice_count_ &&
         shape_blend_ == blend_target(s);
}

[[gnu::always_inline]] inline bool ChorusFx::tone_in(Stereo wet, const FxSettings& s) {
  // Tone: a one-pole lowpass on the wet signal, off at 20 kHz. It starts from
  // the current wet value so switching it in does not click.
  if (!(s.chorus_tone < 20000.0f)) {
    tone_active_ = false;
    return false;
  }
  tone_.tune(s.chorus_tone, sample_rate_);
  if (!tone_active_) {
    tone_.state = {normal_or_zero(wet.left), normal_or_zero(wet.right)};
    tone_active_ = true;
  }
  return true;
}

[[gnu::always_inline]] inline Stereo ChorusFx::step(Stereo in, const FxSettings& s) {
  const Stereo fed = next_input(in);
  left_line_.write(fed.left);
  right_line_.write(fed.right);
  ChorusTaps taps = next_taps(plan_for(s), s);
  move_voices(s);
  taps.blend = shape_blend_;

  Stereo wet = wet_of(voice_count_, gains_, taps);
  if (voice_fade_ < 1.0f) {
    voice_fade_ = min_to(voice_fade_ + step_10ms_, 1.0f);
    const Stereo out = wet_of(previous_count_, voice_gains(previous_count_, finite_or(s.chorus_spread, 1.0f)), taps);
    wet = {out.left + voice_fade_ * (wet.left - out.left), out.right + voice_fade_ * (wet.right - out.right)};
  }

  if (tone_in(wet, s)) wet = tone_.process(wet);
  const float mix = finite_or(s.chorus_mix, 0.0f);
  return {dry_wet(in.left, wet.left, mix), dry_wet(in.right, wet.right, mix)};
}

[[gnu::always_inline]] inline void ChorusFx::block(const float* in_left, const float* in_right, float* out_left,
                                                   float* out_right, std::size_t n, const FxSettings& s) {
  // Samples while the shapes or the voice sets crossfade go one at a time;
  // once the voices are steady they stay so for the run.
  std::size_t i = 0;
  for (; i < n && !voices_steady(s); ++i) {
    const Stereo y = step({in_left[i], in_right[i]}, s);
    out_left[i] = y.left;
    out_right[i] = y.right;
  }
  while (i < n) {
    const std::size_t m = std::min(n - i, stretch_limit_);
    steady_stretch(in_left + i, in_right + i, out_left + i, out_right + i, m, s);
    i += m;
  }
}

[[gnu::always_inline]] inline void ChorusFx::steady_stretch(const float* in_left, const float* in_right,
                                                            float* out_left, float* out_right, std::size_t n,
                                                            const FxSettings& s) {
  // Scratch for the stretch in whole quads: the lanes past it are worked on
  // too and go unused.
  using Scratch = std::array<float, kMaxRun + 3>;
  const Plan& plan = plan_for(s);
  move_voices(s);  // the gains of a spread new to the run; nothing else moves

  // The stretch's input written ahead, then every sample's LFO phase and
  // drift.
  alignas(16) Scratch fed_left, fed_right;
  std::size_t done = 0;
  for (; done < n && input_ramp_ < 1.0f; ++done) {
    const Stereo fed = next_input({in_left[done], in_right[done]});
    fed_left[done] = fed.left;
    fed_right[done] = fed.right;
  }
  const float ramp = input_ramp_;  // at 1 for the rest of the stretch
  for (; done + 4 <= n; done += 4) {
    store(fed_left.data() + done, ramped(load<Float4>(in_left + done), ramp));
    store(fed_right.data() + done, ramped(load<Float4>(in_right + done), ramp));
  }
  for (; done < n; ++done) {
    fed_left[done] = ramped(in_left[done], ramp);
    fed_right[done] = ramped(in_right[done], ramp);
  }
  left_line_.write_run(fed_left.data(), n);
  right_line_.write_run(fed_right.data(), n);

  alignas(16) Scratch phase{};
  double lfo = lfo_phase_;
  for (std::size_t i = 0; i < n; ++i) {
    advance_lfo_phase(lfo, plan.lfo_step);
    phase[i] = float(lfo);
  }
  lfo_phase_ = lfo;

  alignas(16) Scratch drift_left{}, drift_right{};
  const float amount = s.chorus_drift;
  if (amount > 0.0f) {
    const float room = plan.sweep.drift_room;
    DriftWalkers walk = drift_;
    for (std::size_t i = 0; i < n; ++i) {
      const Float4 offset = drift_offsets(walk, amount, room);
      drift_left[i] = offset[0];
      drift_right[i] = offset[1];
    }
    drift_ = walk;
  }

  // Voice by voice: the LFO values, then the reads four samples at a time,
  // sample i reading as its own step does, just after its write: the lines
  // as they stood n - 1 - i writes ago.
  // The shape blend stands at 0, the sine, or 1, the triangle. One voice
  // reads both lines; more add up in the wet sums in voice order.
  const unsigned count = voice_count_;
  const bool triangle = shape_blend_ >= 1.0f;
  const Float4 centre = splat<Float4>(plan.sweep.centre);
  const float depth = plan.sweep.depth;
  alignas(16) Scratch v, wet_left{}, wet_right{};
  const auto voice_lfo = [&](const Scratch& p) {
    lfo_run(p.data(), n, triangle, v.data());
    for (std::size_t i = n; i < n + 3; ++i) v[i] = 0.0f;
  };
  if (count <= 1) {
    voice_lfo(phase);
    for (std::size_t i = 0; i < n; i += 4) {
      const Float4 v0 = load<Float4>(v.data() + i);
      const Float4 left_delay = voice_delay(centre, load<Float4>(drift_left.data() + i), depth, v0);
      const Float4 right_delay = voice_delay(centre, load<Float4>(drift_right.data() + i), depth, v0);
      const std::int32_t age = std::int32_t(n - 1 - i);
      store(wet_left.data() + i, read_cubic_over_time(left_line_, left_delay, age));
      store(wet_right.data() + i, read_cubic_over_time(right_line_, right_delay, age));
    }
  } else {
    alignas(16) Scratch voice_phase;
    for (unsigned k = 0; k < count; ++k) {
      const float phase_offset = float(k) * plan.voice_phase;
      for (std::size_t i = 0; i < n; i += 4) {
        store(voice_phase.data() + i, load<Float4>(phase.data() + i) + phase_offset);
      }
      voice_lfo(voice_phase);
      // Even voices read the left line, odd ones the right.
      const bool odd = (k & 1) != 0;
      const DelayLine& line = odd ? right_line_ : left_line_;
      const Scratch& drift = odd ? drift_right : drift_left;
      for (std::size_t i = 0; i < n; i += 4) {
        const Float4 delay = voice_delay(centre, load<Float4>(drift.data() + i), depth, load<Float4>(v.data() + i));
        Float4 left = load<Float4>(wet_left.data() + i);
        Float4 right = load<Float4>(wet_right.data() + i);
        add_voice(left, right, gains_, k, read_cubic_over_time(line, delay, std::int32_t(n - 1 - i)));
        store(wet_left.data() + i, left);
        store(wet_right.data() + i, right);
      }
    }
  }

  // The tone filter one sample after another, then the mix four at a time.
  if (tone_in({wet_left[0], wet_right[0]}, s)) {
    tone_.process_run(wet_left.data(), wet_right.data(), wet_left.data(), wet_right.data(), n);
  }
  const float mix = finite_or(s.chorus_mix, 0.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    store(out_left + i, dry_wet(load<Float4>(in_left + i), load<Float4>(wet_left.data() + i), mix));
    store(out_right + i, dry_wet(load<Float4>(in_right + i), load<Float4>(wet_right.data() + i), mix));
  }
  for (; i < n; ++i) {
    out_left[i] = dry_wet(in_left[i], wet_left[i], mix);
    out_right[i] = dry_wet(in_right[i], wet_right[i], mix);
  }
}

Stereo ChorusFx::step_sse2(ChorusFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo ChorusFx::step_avx2(ChorusFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void ChorusFx::block_sse2(ChorusFx& fx, const float* in_left, const float* in_right, float* out_left,
                          float* out_right, std::size_t n, const FxSettings& s) {
  fx.block(in_left, in_right, out_left, out_right, n, s);
}

[[gnu::target("avx2")]] void ChorusFx::block_avx2(ChorusFx& fx, const float* in_left, const float* in_right,
                                                  float* out_left, float* out_right, std::size_t n,
                                                  const FxSettings& s) {
  fx.block(in_left, in_right, out_left, out_right, n, s);
}

const SimdKernels<EffectKernels<ChorusFx>>& ChorusFx::simd_kernels() {
  static constexpr SimdKernels<EffectKernels<ChorusFx>> kKernels{
      SimdUse::Lanes, {&step_sse2, &block_sse2}, {&step_avx2, &block_avx2}};
  return kKernels;
}

}  // namespace fernhook::effects
