#pragma once
// Quads on whole device pixels. A 1-px border or hairline whose edges land
// between device pixels (a fractional layout position, or any odd position
// at a zoom of 1.25) is spread over two pixel rows at half strength and
// reads blurred; both back ends therefore draw every quad moved to whole
// device pixels before they rasterise it:
//
//   const Quad q = snap_to_pixels(cmd.quad, scale, {device_x_of_origin, device_y_of_origin});
//
// Each edge goes to the nearest whole device pixel, independently, so quads
// that touch keep touching; one that would vanish keeps one pixel. A border
// becomes a whole number of device pixels, at least one. Radii and the
// shadow are left as they are; the shadow moves with the bounds.

#include "toolkit/core/geometry.h"
#include "toolkit/render/display_list.h"

namespace toolkit::render {

// `scale` device pixels per logical pixel; `origin` where the logical origin
// lies in device pixels. Answers the quad in logical units. A quad whose
// numbers are not finite, or a scale that is not positive, is left alone.
Quad snap_to_pixels(const Quad& quad, double scale, Vector origin);

// The device pixels a quad with these bounds covers once snapped: the box
// [x0, x1) × [y0, y1), on whole pixels. False where snap_to_pixels would leave
// the quad alone (numbers that are not finite, a scale that is not positive).
struct DeviceBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool snap_bounds(const Rectangle& bounds, double scale, Vector origin, DeviceBox& out);

}  // namespace toolkit::render
