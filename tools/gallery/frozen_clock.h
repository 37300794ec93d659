#pragma once
// A clock that stands still for the animated displays of the gallery, so
// every run draws the same instants.

#include <string>
#include <utility>

#include "palewick/param_edit.h"
#include "support/frozen_clock.h"
#include "support/leaf_harness.h"
#include "tools/gallery/gallery.h"
#include "toolkit/core/widget.h"

namespace tolvanel::gallery {

// An animated display `seconds` after its first frame: the view is handed the
// frozen clock, drawn once to start its animation, and drawn again once the
// clock has moved on.
template <class View>
Shot shoot_at(std::string caption, View view, toolkit::Size area, double seconds) {
  test::set_frozen_clock(0);
  view.clock(&test::frozen_now);
  test::LeafHarness<palewick::ParamEdit> h(std::move(view), {0, 0, area.width, area.height});
  (void)h.draw();
  test::set_frozen_clock(seconds);
  return Shot{std::move(caption), h.bounds(), h.draw()};
}

}  // namespace tolvanel::gallery
