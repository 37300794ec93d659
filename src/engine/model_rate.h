#pragma once
// The organ runs at the host's rate, but never below 8000 Hz: a rate below that,
// or one that is not finite (NaN or infinite), runs it at 8000 Hz.

#include <cmath>

namespace tolvanel::engine {

inline float model_rate(float rate) {
  return (std::isfinite(rate) && rate >= 8000.0f) ? rate : 8000.0f;
}

}  // namespace tolvanel::engine
