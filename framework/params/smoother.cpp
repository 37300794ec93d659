/*
 * Ramps a value sample by sample toward a target. set_target stores the target and takes a
 * per-sample step from the current value: an increment for linear smoothing, a ratio for
 * logarithmic. It also stores the number of samples left. next() moves current_ by one step per
 * call. The last step writes the target itself, and reset jumps with no ramp.
 */
#include "framework/params/smoother.h"

#include <cmath>

#include "framework/params/range.h"

namespace framework {

void Smoother::set_target(float sample_rate, float target) {
  target_.store(target, std::memory_order_relaxed);

  // The ramp length is the smoothing time in samples. 10 ms at 48000 Hz gives 480 steps. With no
  // smoothing it is one step, so the next sample lands on the target.
  const double steps = smoothing_.style == SmoothingStyle::None
                           ? 1.0
                           : double(nearest(sample_rate * smoothing_.time_ms / 1000.0f));
  const float from = current_.load(std::memory_order_relaxed);
  double step = 0.0;
  // A zero time rounds to 0 steps. That case, and any non-finite end, turns into a single jump.
  bool ramp = std::isfinite(steps) && steps >= 1.0 && std::isfinite(from) && std::isfinite(target);
  if (ramp) {
    if (smoothing_.style == SmoothingStyle::Logarithmic) {
      // A ratio needs both ends strictly positive; anything else jumps.
      ramp = from > 0.0f && target > 0.0f;
      // The step is the ratio per sample. From 1 to 4 over 2 steps the ratio is 2: the first
      // sample gives 2, the last gives 4.
      if (ramp) step = std::pow(double(target) / double(from), 1.0 / steps);
    } else {
      // From 0 to 1 over 480 steps, each sample adds about 0.00208.
      step = double((target - from) / float(steps));
    }
    ramp = ramp && std::isfinite(step);
  }
  step_.store(step, std::memory_order_relaxed);
  // Cap the count so an absurd rate or time cannot overflow it.
  const std::int32_t count = !ramp ? 1 : (steps > 1e9 ? 1000000000 : static_cast<std::int32_t>(steps));
  // Without a ramp the count is 1, so the next sample answers the target exactly.
  steps_left_.store(smoothing_.style == SmoothingStyle::None || !ramp ? 1 : count, std::memory_order_relaxed);
}

void Smoother::reset(float value) {
  target_.store(value, std::memory_order_relaxed);
  current_.store(value, std::memory_order_relaxed);
  // With no steps left, next() answers the target without calling next_step.
  steps_left_.store(0, std::memory_order_relaxed);
}

float Smoother::next_step() {
  // fetch_sub answers the count from before the decrement. A value of 0 or less means a reset has
  // happened since next() checked. The count is put back to 0, so the subtraction cannot keep
  // going negative.
  const std::int32_t left = steps_left_.fetch_sub(1, std::memory_order_relaxed);
  if (left <= 0) {
    steps_left_.store(0, std::memory_order_relaxed);
    return target_.load(std::memory_order_relaxed);
  }
  float value;
  // The final step writes the target itself, so rounding that builds up over many steps leaves no
  // gap at the end.
  if (left == 1) {
    value = target_.load(std::memory_order_relaxed);
  } else {
    const float from = current_.load(std::memory_order_relaxed);
    const double step = step_.load(std::memory_order_relaxed);
    value = smoothing_.style == SmoothingStyle::Logarithmic ? float(double(from) * step)
                                                            : from + float(step);
  }
  current_.store(value, std::memory_order_relaxed);
  return value;
}

}  // namespace framework
