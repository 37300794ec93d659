#include "fernhook/effects/flanger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fernhook/effects/lfo.h"
#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

std::size_t line_length(float rate) { return saturating_add(saturating_size(0.03 * double(rate)), 4); }

// What goes back into a line: a normal finite number within +-32, so the
// feedback loop can never run away. Both channels side by side, each lane as
// clamp_or(normal_or_zero(v), -32, 32, 0) answers.
[[gnu::always_inline]] inline Float4 line_input(Float4 v) {
  const Float4 n = normal_or_zero(v);
  const Float4 low = n < -32.0f ? splat<Float4>(-32.0f) : n;
  return low > 32.0f ? splat<Float4>(32.0f) : low;
}

// What goes back into a line before line_input, and the dry/wet mix; T a
// float or four of them.
template <typename T>
[[gnu::always_inline]] inline T fed_back(T in, float fb, T back) {
  return in + fb * back;
}
template <typename T>
[[gnu::always_inline]] inline T dry_wet(T in, T wet, float mix) {
  return in + mix * (wet - in);
}

}  // namespace

FlangerFx::FlangerFx(float sample_rate)
    : left_line_(line_length(running_rate(sample_rate))),
      right_line_(line_length(running_rate(sample_rate))),
      sample_rate_(running_rate(sample_rate)) {}

void FlangerFx::reset() {
  left_line_.clear();
  right_line_.clear();
  lfo_phase_ = 0.0;
  damp_.clear();
}

[[gnu::always_inline]] inline const FlangerFx::Plan& FlangerFx::plan_for(const FxSettings& s) {
  const float rate = sample_rate_;
  return plan_.get({s.flanger_rate, s.flanger_depth, s.flanger_delay, s.flanger_phase}, [&] {
    Plan made;
    made.lfo_step = double(s.flanger_rate) / double(rate);
    made.depth = finite_or(s.flanger_depth, 2.0f) * rate / 1000.0f;
    made.centre = finite_or(s.flanger_delay, 3.0f) * rate / 1000.0f;
    made.phase_offset = finite_or(s.flanger_phase, 180.0f) / 360.0f;
    return made;
  });
}

[[gnu::always_inline]] inline float FlangerFx::tap_delay(const Plan& plan, bool triangle, float phase) {
  return flanger_tap_delay(plan.centre, plan.depth, triangle ? lfo_triangle(phase) : lfo_sine(phase));
}

[[gnu::always_inline]] inline Stereo FlangerFx::step(Stereo in, const FxSettings& s) {
  const Plan& plan = plan_for(s);
  const bool triangle = s.flanger_shape == std::uint8_t(LfoShape::Triangle);
  advance_lfo_phase(lfo_phase_, plan.lfo_step);
  const float p = float(lfo_phase_);
  const float dl = tap_delay(plan, triangle, p);
  const float dr = tap_delay(plan, triangle, p + plan.phase_offset);

  // Read before this sample's write: the delivered signal is d + 1 samples
  // old. Both lines are written on every sample and cleared together, so they
  // go in step.
  const Float4 read = read_cubic_lanes_in_step<2>({&left_line_, &right_line_}, Float4{dl, dr, 0.0f, 0.0f});
  const Stereo wet{read[0], read[1]};

  Stereo back = wet;
  if (s.flanger_damp < 20000.0f) {
    damp_.tune(s.flanger_damp, sample_rate_);
    back = damp_.process(wet);
  }

  const float fb = finite_or(s.flanger_fb, 0.0f);
  const Float4 fed =
      line_input(Float4{fed_back(in.left, fb, back.left), fed_back(in.right, fb, back.right), 0.0f, 0.0f});
  left_line_.write(fed[0]);
  right_line_.write(fed[1]);

  const float mix = finite_or(s.flanger_mix, 0.0f);
  return {dry_wet(in.left, wet.left, mix), dry_wet(in.right, wet.right, mix)};
}

[[gnu::always_inline]] inline void FlangerFx::block(const float* in_left, const float* in_right, float* out_left,
                                                    float* out_right, std::size_t n, const FxSettings& s) {
  // Scratch for the run in whole quads: the lanes past the run are worked
  // on too and go unused.
  using Scratch = std::array<float, kMaxRun + 3>;

  // The LFO first: every sample's phase for each channel, the LFO values,
  // then the read delays.
  const Plan& plan = plan_for(s);
  alignas(16) Scratch phase_left{}, phase_right, dl, dr;
  double lfo = lfo_phase_;
  for (std::size_t i = 0; i < n; ++i) {
    advance_lfo_phase(lfo, plan.lfo_step);
    phase_left[i] = float(lfo);
  }
  lfo_phase_ = lfo;
  for (std::size_t i = 0; i < n; i += 4) {
    store(phase_right.data() + i, load<Float4>(phase_left.data() + i) + plan.phase_offset);
  }
  const bool triangle = s.flanger_shape == std::uint8_t(LfoShape::Triangle);
  lfo_run(phase_left.data(), n, triangle, dl.data());
  lfo_run(phase_right.data(), n, triangle, dr.data());
  for (std::size_t i = 0; i < n; ++i) {
    dl[i] = flanger_tap_delay(plan.centre, plan.depth, dl[i]);
    dr[i] = flanger_tap_delay(plan.centre, plan.depth, dr[i]);
  }
  // The shortest read of the run, held as the reads hold it; the lanes past
  // the run read at the longest.
  const float longest = left_line_.longest_read();
  for (std::size_t i = n; i < n + 3; ++i) dl[i] = dr[i] = longest;
  Float4 shortest = splat<Float4>(longest);
  for (std::size_t i = 0; i < n; i += 4) {
    const Float4 l = load<Float4>(dl.data() + i);
    const Float4 r = load<Float4>(dr.data() + i);
    shortest = l < shortest ? l : shortest;
    shortest = r < shortest ? r : shortest;
  }
  alignas(16) Scratch left{}, right{};
  std::memcpy(left.data(), in_left, n * sizeof(float));
  std::memcpy(right.data(), in_right, n * sizeof(float));

  const bool damped = s.flanger_damp < 20000.0f;
  if (damped) damp_.tune(s.flanger_damp, sample_rate_);
  const float fb = finite_or(s.flanger_fb, 0.0f);

  // The run in stretches of as many samples as the shortest read lies whole
  // samples back (at least 1): no read of a stretch reaches what the stretch
  // writes. The reads and the lines' input go four samples at a time, the
  // damping one sample after another.
  const std::size_t stretch = std::size_t(min_to(min_to(shortest[0], shortest[1]), min_to(shortest[2], shortest[3])));
  alignas(16) Scratch wet_left, wet_right, back_left{}, back_right{}, fed_left, fed_right;
  for (std::size_t a = 0; a < n;) {
    const std::size_t b = std::min(n, a + stretch);
    for (std::size_t i = a; i < b; i += 4) {
      // Sample i reads the lines as they stand i - a writes on.
      const std::int32_t age = -std::int32_t(i - a);
      store(wet_left.data() + i, read_cubic_over_time(left_line_, load<Float4>(dl.data() + i), age));
      store(wet_right.data() + i, read_cubic_over_time(right_line_, load<Float4>(dr.data() + i), age));
    }
    if (damped) {
      damp_.process_run(wet_left.data() + a, wet_right.data() + a, back_left.data() + a, back_right.data() + a, b - a);
    }
    const Scratch& from_left = damped ? back_left : wet_left;
    const Scratch& from_right = damped ? back_right : wet_right;
    for (std::size_t i = a; i < b; i += 4) {
      store(fed_left.data() + i,
            line_input(fed_back(load<Float4>(left.data() + i), fb, load<Float4>(from_left.data() + i))));
      store(fed_right.data() + i,
            line_input(fed_back(load<Float4>(right.data() + i), fb, load<Float4>(from_right.data() + i))));
    }
    left_line_.write_run(fed_left.data() + a, b - a);
    right_line_.write_run(fed_right.data() + a, b - a);
    a = b;
  }

  const float mix = finite_or(s.flanger_mix, 0.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    store(out_left + i, dry_wet(load<Float4>(left.data() + i), load<Float4>(wet_left.data() + i), mix));
    store(out_right + i, dry_wet(load<Float4>(right.data() + i), load<Float4>(wet_right.data() + i), mix));
  }
  for (; i < n; ++i) {
    out_left[i] = dry_wet(left[i], wet_left[i], mix);
    out_right[i] = dry_wet(right[i], wet_right[i], mix);
  }
}

Stereo FlangerFx::step_sse2(FlangerFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo FlangerFx::step_avx2(FlangerFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void FlangerFx::block_sse2(FlangerFx& fx, const float* in_left, const float* in_right, float* out_left,
                           float* out_right, std::size_t n, const FxSettings& s) {
  fx.block(in_left, in_right, out_left, out_right, n, s);
}

[[gnu::target("avx2")]] void FlangerFx::block_avx2(FlangerFx& fx, const float* in_left, const float* in_right,
                                                   float* out_left, float* out_right, std::size_t n,
                                                   const FxSettings& s) {
  fx.block(in_left, in_right, out_left, out_right, n, s);
}

const SimdKernels<EffectKernels<FlangerFx>>& FlangerFx::simd_kernels() {
  static constexpr SimdKernels<EffectKernels<FlangerFx>> kKernels{
      SimdUse::Lanes, {&step_sse2, &block_sse2}, {&step_avx2, &block_avx2}};
  return kKernels;
}

}  // namespace fernhook::effects
