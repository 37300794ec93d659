#include "palewick/widgets/display.h"

namespace palewick::widgets {
namespace {

constexpr float kInset = 8;  // unscaled, like every size of the displays

// At least 1; NaN gives 1.
float side(float length) { return length - 2 * kInset > 1.0f ? length - 2 * kInset : 1.0f; }

}  // namespace

toolkit::Rectangle display_plot_area(toolkit::Rectangle bounds) {
  return {bounds.x + kInset, bounds.y + kInset, side(bounds.width), side(bounds.height)};
}

}  // namespace palewick::widgets
