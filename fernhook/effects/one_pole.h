#pragma once
// A stereo one-pole lowpass whose coefficient is kept with the corner and the
// rate it was made for: the Chorus's tone filter and the Flanger's feedback
// damping.

#include <array>
#include <cstddef>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"

namespace fernhook::effects {

struct StereoOnePole {
  std::array<float, 2> state{};
  float cached_freq = 20000.0f;
  float cached_rate = 0.0f;
  float coef = 1.0f;

  // The coefficient for a corner held to 10 Hz .. 0.45 rate, worked out again
  // only when the corner or the rate differs from the cached pair.
  void tune(float freq, float rate) {
    if (!(freq == cached_freq) || !(rate == cached_rate)) {
      cached_freq = freq;
      cached_rate = rate;
      coef = clamped_one_pole_coef(freq, rate);
    }
  }

  // One sample through both channels; a state that leaves the normal range
  // is stored as 0.
  Stereo process(Stereo x) {
    const Float4 y = next(Float4{state[0], state[1], 0.0f, 0.0f}, coef, Float4{x.left, x.right, 0.0f, 0.0f});
    state = {y[0], y[1]};
    return {y[0], y[1]};
  }

  // process() for n samples in a row, from x_left and x_right into y_left and
  // y_right (which may be the same arrays), the states kept in a quad meanwhile.
  void process_run(const float* x_left, const float* x_right, float* y_left, float* y_right, std::size_t n) {
    const float c = coef;
    Float4 y{state[0], state[1], 0.0f, 0.0f};
    for (std::size_t i = 0; i < n; ++i) {
      y = next(y, c, Float4{x_left[i], x_right[i], 0.0f, 0.0f});
      y_left[i] = y[0];
      y_right[i] = y[1];
    }
    state = {y[0], y[1]};
  }

  // Silent states, and the cache back to where a new filter starts.
  void clear() {
    state = {};
    cached_freq = 20000.0f;
    cached_rate = 0.0f;
  }

 private:
  // The new states of one sample, the left in lane 0 and the right in lane 1.
  [[gnu::always_inline]] static Float4 next(Float4 state, float coef, Float4 x) {
    return normal_or_zero(state + coef * (x - state));
  }
};

}  // namespace fernhook::effects
