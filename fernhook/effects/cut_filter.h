#pragma once
// One channel of the Delay's feedback-loop filters: a one-pole lowpass (the
// high cut) and, after it, a one-pole highpass made by subtracting a second
// lowpass of the first one's output (the low cut). A repeat that travels the
// loop n times has been through this pair n times, so the echoes darken and
// thin out as they fade.

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/response.h"

namespace fernhook::effects {

struct CutFilter {
  float high = 0.0f;  // high-cut lowpass state
  float low = 0.0f;   // low-cut lowpass state (its output is subtracted)

  // One sample. A state that leaves the normal range (a decay reaching the
  // denormals, or a NaN or infinity fed in) restarts from 0. With low_c 0 the
  // low-cut state does not move and the pair is the lowpass alone.
  float step(float x, CutCoefs c) {
    high = normal_or_zero(high + c.high_c * (x - high));
    low = normal_or_zero(low + c.low_c * (high - low));
    return high - low;
  }

  void clear() {
    high = 0.0f;
    low = 0.0f;
  }
};

}  // namespace fernhook::effects
