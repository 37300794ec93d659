#pragma once
// The guarded one-pole low-pass of the voicings (reed, Booster, manual bass).

#include <cmath>

#include "fernhook/lanes.h"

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

// Two one-poles stepped side by side in vector lanes, each lane as
// OnePole::process: the two results, a's in lane 0 and b's in lane 1.
inline fernhook::Float4 process_pair(OnePole& a, float xa, float coef_a, OnePole& b, float xb, float coef_b) {
  using fernhook::Float4;
  const Float4 x = fernhook::finite_or_zero(Float4{xa, xb, 0.0f, 0.0f});
  Float4 s = fernhook::finite_or_zero(Float4{a.state, b.state, 0.0f, 0.0f});
  s = s + Float4{coef_a, coef_b, 0.0f, 0.0f} * (x - s);
  s = fernhook::pick(fernhook::magnitude(s) < 1e-20f, Float4{}, s);
  a.state = s[0];
  b.state = s[1];
  return s;
}

}  // namespace tolvanel::engine
