/*
 * Provides the monotonic clock, the lazily recorded start instant, LFO phase reduction and the
 * label-aware plot box for animated displays.
 */
#include "palewick/widgets/animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace palewick::widgets {

toolkit::Instant monotonic_now() { return std::chrono::steady_clock::now(); }

double AnimationStart::elapsed_s(toolkit::Instant now) const {
  // The first call records the start; started is mutable because this method is const.
  if (!started) started = now;
  const double s = std::chrono::duration<double>(now - *started).count();
  // A clock reading before the start clamps to 0 rather than going negative.
  return s > 0.0 ? s : 0.0;
}

float lfo_turns(double elapsed_s, float rate_hz, float offset) {
  const double u = elapsed_s * double(rate_hz) + double(offset);
  if (!std::isfinite(u)) return 0.0f;
  // Example: 10.3 s at 2 Hz plus 0.25 is 20.85 turns, which reduces to 0.85.
  return float(u - std::floor(u));
}

LabelledPlot labelled_plot(toolkit::Rectangle bounds, float left, float top, float across, float down) {
  const toolkit::Rectangle inner = display_plot_area(bounds);
  // Example: an inner box 5 px wide with left 12 puts the plot only 4 px in, so its x stays inside
  // the box.
  const float x = std::min(left, std::max(inner.width - 1, 0.0f));
  const float y = std::min(top, std::max(inner.height - 1, 0.0f));
  return {inner, {inner.x + x, inner.y + y, std::max(inner.width - across, 1.0f), std::max(inner.height - down, 1.0f)}};
}

}  // namespace palewick::widgets
