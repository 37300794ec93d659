#pragma once
// The organ's one-pole smoothing step for its gains (10 ms per model).

#include <cmath>

namespace tolvanel::engine {

// Moves `state` toward `target` by `coef`; a non-finite target counts as 0, a
// non-finite state jumps to the target, and a step below 1e-7 lands exactly.
inline float smooth_toward(float state, float target, float coef) {
  if (!std::isfinite(target)) target = 0.0f;
  if (!std::isfinite(state)) return target;
  const float d = target - state;
  if (std::fabs(d) < 1e-7f) return target;
  return state + coef * d;
}

}  // namespace tolvanel::engine
