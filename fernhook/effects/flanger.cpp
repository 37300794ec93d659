#include "fernhook/effects/flanger.h"

#include <cmath>

#include "fernhook/effects/lfo.h"
#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

std::size_t line_length(float rate) { return saturating_add(saturating_size(0.03 * double(rate)), 4); }

// What goes back into a line: a normal finite number within +-32, so the
// feedback loop can never run away.
float line_input(float v) { return clamp_or(normal_or_zero(v), -32.0f, 32.0f, 0.0f); }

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

Stereo FlangerFx::process(Stereo in, const FxSettings& s) {
  const float rate = sample_rate_;
  const double increment = lfo_step_.get({s.flanger_rate}, [&] { return double(s.flanger_rate) / double(rate); });
  if (std::isfinite(increment)) lfo_phase_ += increment;
  if (!(lfo_phase_ > 0.0 && lfo_phase_ < 1.0)) lfo_phase_ -= std::floor(lfo_phase_);  // inside, floor is 0
  const std::array<float, 3>& sweep = sweep_.get({s.flanger_depth, s.flanger_delay, s.flanger_phase}, [&] {
    return std::array<float, 3>{finite_or(s.flanger_depth, 2.0f) * rate / 1000.0f,
                                finite_or(s.flanger_delay, 3.0f) * rate / 1000.0f,
                                finite_or(s.flanger_phase, 180.0f) / 360.0f};
  });
  const float p = float(lfo_phase_);
  const float p_right = p + sweep[2];
  const bool triangle = s.flanger_shape == std::uint8_t(LfoShape::Triangle);
  const float vl = triangle ? lfo_triangle(p) : lfo_sine(p);
  const float vr = triangle ? lfo_triangle(p_right) : lfo_sine(p_right);

  const float depth = sweep[0];
  const float centre = sweep[1];
  const float dl = flanger_tap_delay(centre, depth, vl);
  const float dr = flanger_tap_delay(centre, depth, vr);

  // Read before this sample's write: the delivered signal is d + 1 samples old.
  const Quad read = read_cubic_lanes<2>({&left_line_, &right_line_}, Quad{dl, dr, 0.0f, 0.0f});
  const Stereo wet{read[0], read[1]};

  Stereo back = wet;
  if (s.flanger_damp < 20000.0f) {
    damp_.tune(s.flanger_damp, rate);
    back = damp_.process(wet);
  }

  const float fb = finite_or(s.flanger_fb, 0.0f);
  left_line_.write(line_input(in.left + fb * back.left));
  right_line_.write(line_input(in.right + fb * back.right));

  const float mix = finite_or(s.flanger_mix, 0.0f);
  return {in.left + mix * (wet.left - in.left), in.right + mix * (wet.right - in.right)};
}

}  // namespace fernhook::effects
