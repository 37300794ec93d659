#pragma once
// One channel of the Delay's feedback-loop filters: a one-pole lowpass (the
// high cut) and, after it, a one-pole highpass made by subtracting a second
// lowpass of the first one's output (the low cut). A repeat that travels the
// loop n times has been through this pair n times, so the echoes darken and
// thin out as they fade.

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/response.h"
#include "fernhook/lanes.h"

namespace fernhook::effects {

// T is a float, or a Float4 of channels side by side, whose lanes take the
// same operations and so the same bits.
template <typename T>
struct CutPair {
  T high{};  // high-cut lowpass state
  T low{};   // low-cut lowpass state (its output is subtracted)

  // One sample. A state that leaves the normal range (a decay reaching the
  // denormals, or a NaN or infinity fed in) restarts from 0. With low_c 0 the
  // low-cut state does not move and the pair is the lowpass alone.
  [[gnu::always_inline]] T step(T x, CutCoefs c) {
    high = normal_or_zero(high + c.high_c * (x - high));
    low = normal_or_zero(low + c.low_c * (high - low));
    return high - low;
  }

  void clear() {
    high = T{};
    low = T{};
  }
};

using CutFilter = CutPair<float>;

}  // namespace fernhook::effects
