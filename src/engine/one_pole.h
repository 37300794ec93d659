#pragma once
// The guarded one-pole low-pass of the voicings (reed, Booster, manual bass).

#include <cmath>

namespace tolvanel::engine {

struct OnePole {
  float state = 0.0f;

  // A non-finite input counts as 0 and a non-finite state restarts from 0, so no
  // NaN can settle in the filter; the denormal range is flushed to 0.
  float process(float x, float coef) {
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(state)) state = 0.0f;
    state += coef * (x - state);
    if (std::fabs(state) < 1e-20f) state = 0.0f;
    return state;
  }

  void clear() { state = 0.0f; }
};

}  // namespace tolvanel::engine
