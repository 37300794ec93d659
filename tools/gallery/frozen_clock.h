#pragma once
// A clock that stands still for the animated displays of the gallery, so
// every run draws the same instants.

#include <chrono>
#include <string>
#include <utility>

#include "palewick/param_edit.h"
#include "support/leaf_harness.h"
#include "tools/gallery/gallery.h"
#include "toolkit/core/widget.h"

namespace tolvanel::gallery {

inline toolkit::Instant& frozen_instant() {
  static toolkit::Instant now{};
  return now;
}
inline toolkit::Instant frozen_now() { return frozen_instant(); }

// An animated display `seconds` after its first frame: the view is handed the
// frozen clock, drawn once to start its animation, and drawn again once the
// clock has moved on.
template <class View>
Shot shoot_at(std::string caption, View view, toolkit::Size area, double seconds) {
  frozen_instant() = toolkit::Instant{};
  view.clock(&frozen_now);
  test::LeafHarness<palewick::ParamEdit> h(std::move(view), {0, 0, area.width, area.height});
  (void)h.draw();
  frozen_instant() += std::chrono::duration_cast<toolkit::Instant::duration>(std::chrono::duration<double>(seconds));
  return Shot{std::move(caption), h.bounds(), h.draw()};
}

}  // namespace tolvanel::gallery
