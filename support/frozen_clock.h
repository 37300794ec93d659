#pragma once
// A clock that stands still, for the animated displays: the tests and the
// gallery hand it to a display and move it by hand, so every run draws the
// same instants.
//
//   view.clock(&frozen_now);
//   set_frozen_clock(0.25);   // a quarter second after the clock's zero

#include <chrono>

#include "toolkit/core/widget.h"

namespace tolvanel::test {

inline toolkit::Instant& frozen_instant() {
  static toolkit::Instant now{};
  return now;
}
inline toolkit::Instant frozen_now() { return frozen_instant(); }
inline void set_frozen_clock(double seconds) {
  frozen_instant() = toolkit::Instant{} + std::chrono::duration_cast<toolkit::Instant::duration>(
                                              std::chrono::duration<double>(seconds));
}

}  // namespace tolvanel::test
