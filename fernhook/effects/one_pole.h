#pragma once
// A stereo one-pole lowpass whose coefficient is kept with the corner and the
// rate it was made for: the Chorus's tone filter and the Flanger's feedback
// damping.

#include <array>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/numeric.h"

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
    state[0] = normal_or_zero(state[0] + coef * (x.left - state[0]));
    state[1] = normal_or_zero(state[1] + coef * (x.right - state[1]));
    return {state[0], state[1]};
  }

  // Silent states, and the cache back to where a new filter starts.
  void clear() {
    state = {};
    cached_freq = 20000.0f;
    cached_rate = 0.0f;
  }
};

}  // namespace fernhook::effects
