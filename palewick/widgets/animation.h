#pragma once
// The clock of the animated displays (chorus, flanger): each draws what its
// effect does at the time since it was first drawn, read from the monotonic
// clock at every draw, so it moves whenever the window redraws.
//
//   struct ChorusViewState { AnimationStart start; };
//   const double t = s.start.elapsed_s(clock_());   // in draw
//
// A display can be handed another clock: the gallery and the tests stop time
// with one, so the pictures they make are the same on every run.

#include <optional>

#include "palewick/widgets/display.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

// A function that answers the current instant.
using DisplayClock = toolkit::Instant (*)();

// The monotonic clock (std::chrono::steady_clock), the displays' default.
toolkit::Instant monotonic_now();

// When an animation began: the instant of the first elapsed_s call. It lives
// in a display's tree state, so a rebuilt view keeps its phase, and a display
// that leaves the view and comes back starts again.
struct AnimationStart {
  mutable std::optional<toolkit::Instant> started;

  // Seconds since the first call, which answers 0; a clock that went back
  // before the start also answers 0.
  double elapsed_s(toolkit::Instant now) const;
};

// The phase u of an LFO at `rate_hz` after `elapsed_s`, plus `offset` turns,
// reduced to 0..1 in double precision first: hours into a session the float
// an LFO reads still moves smoothly from frame to frame. Not-finite inputs
// give 0.
float lfo_turns(double elapsed_s, float rate_hz, float offset);

// A display that animates: the frame of every display, and the clock it
// reads, the monotonic clock unless replaced.
template <class Self, class State>
class AnimatedDisplay : public Display<Self, State> {
 public:
  Self& clock(DisplayClock c) {
    clock_ = c;
    return static_cast<Self&>(*this);
  }

 protected:
  toolkit::Instant now() const { return clock_(); }

 private:
  DisplayClock clock_ = &monotonic_now;
};

// The inner box 8 px inside a display's bounds, and a plot within it that
// leaves room for labels: `left` and `top` px in from the box's left and top
// edges (less when the box is too small for them, so the plot stays inside
// it), its width the box's less `across` and its height the box's less
// `down`, each at least 1.
struct LabelledPlot {
  toolkit::Rectangle inner, plot;
};
LabelledPlot labelled_plot(toolkit::Rectangle bounds, float left, float top, float across, float down);

}  // namespace palewick::widgets
