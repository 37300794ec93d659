#include "fernhook/effects/flanger.h"

#include <cmath>

#include "fernhook/effects/lfo.h"
#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

std::size_t line_length(float rate) { return saturating_add(saturating_size(0.03 * double(rate)), 4); }

// What goes back into a line: a normal finite number within +-32, so the
// feedback loop can never run away. Both channels side by side, each lane as
// clamp_or(normal_or_zero(v), -32, 32, 0) answers.
[[gnu::always_inline]] inline Quad line_input(Quad v) {
  const Quad n = normal_or_zero(v);
  const Quad low = n < -32.0f ? splat(-32.0f) : n;
  return low > 32.0f ? splat(32.0f) : low;
}

}  // namespace

FlangerFx::FlangerFx(float sample_rate)
    : left_line_(line_length(running_rate(sample_rate))),
      right_line_(line_length(running_rate(sample_rate))),
      sample_rate_(running_rate(sample_rate)) {
  set_simd_level(best_simd_level());
}

void FlangerFx::reset() {
  left_line_.clear();
  right_line_.clear();
  lfo_phase_ = 0.0;
  damp_.clear();
}

[[gnu::always_inline]] inline Stereo FlangerFx::step(Stereo in, const FxSettings& s) {
  const float rate = sample_rate_;
  const Plan& plan = plan_.get({s.flanger_rate, s.flanger_depth, s.flanger_delay, s.flanger_phase}, [&] {
    Plan made;
    made.lfo_step = double(s.flanger_rate) / double(rate);
    made.depth = finite_or(s.flanger_depth, 2.0f) * rate / 1000.0f;
    made.centre = finite_or(s.flanger_delay, 3.0f) * rate / 1000.0f;
    made.phase_offset = finite_or(s.flanger_phase, 180.0f) / 360.0f;
    return made;
  });
  const double increment = plan.lfo_step;
  if (std::isfinite(increment)) lfo_phase_ += increment;
  if (!(lfo_phase_ > 0.0 && lfo_phase_ < 1.0)) lfo_phase_ -= std::floor(lfo_phase_);  // inside, floor is 0
  const float p = float(lfo_phase_);
  const float p_right = p + plan.phase_offset;
  const bool triangle = s.flanger_shape == std::uint8_t(LfoShape::Triangle);
  const float vl = triangle ? lfo_triangle(p) : lfo_sine(p);
  const float vr = triangle ? lfo_triangle(p_right) : lfo_sine(p_right);

  const float dl = flanger_tap_delay(plan.centre, plan.depth, vl);
  const float dr = flanger_tap_delay(plan.centre, plan.depth, vr);

  // Read before this sample's write: the delivered signal is d + 1 samples
  // old. Both lines are written on every sample and cleared together, so they
  // go in step.
  const Quad read = read_cubic_lanes_in_step<2>({&left_line_, &right_line_}, Quad{dl, dr, 0.0f, 0.0f});
  const Stereo wet{read[0], read[1]};

  Stereo back = wet;
  if (s.flanger_damp < 20000.0f) {
    damp_.tune(s.flanger_damp, rate);
    back = damp_.process(wet);
  }

  const float fb = finite_or(s.flanger_fb, 0.0f);
  const Quad fed = line_input(Quad{in.left + fb * back.left, in.right + fb * back.right, 0.0f, 0.0f});
  left_line_.write(fed[0]);
  right_line_.write(fed[1]);

  const float mix = finite_or(s.flanger_mix, 0.0f);
  return {in.left + mix * (wet.left - in.left), in.right + mix * (wet.right - in.right)};
}

Stereo FlangerFx::step_sse2(FlangerFx& fx, Stereo in, const FxSettings& s) { return fx.step(in, s); }

[[gnu::target("avx2")]] Stereo FlangerFx::step_avx2(FlangerFx& fx, Stereo in, const FxSettings& s) {
  return fx.step(in, s);
}

void FlangerFx::set_simd_level(SimdLevel level) {
  step_ = level == SimdLevel::Avx2 && simd_level_available(level) ? &step_avx2 : &step_sse2;
}

}  // namespace fernhook::effects
