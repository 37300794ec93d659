#include "toolkit/render/pixel_snap.h"

#include <algorithm>
#include <cmath>

namespace toolkit::render {
namespace {

// The span [a, b) of device pixels snapped: both ends to the nearest whole
// pixel, or the one pixel that holds the middle when they meet.
void snap_span(double& a, double& b) {
  const double a0 = std::floor(a + 0.5), b0 = std::floor(b + 0.5);
  if (b0 > a0 || !(b > a)) {
    a = a0, b = b0;
    return;
  }
  a = std::floor((a + b) / 2);
  b = a + 1;
}

}  // namespace

Quad snap_to_pixels(const Quad& quad, double scale, Vector origin) {
  const Rectangle& r = quad.bounds;
  if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
      !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height) ||
      !std::isfinite(quad.border.width)) {
    return quad;
  }
  double x0 = r.x * scale + origin.x, x1 = (double(r.x) + r.width) * scale + origin.x;
  double y0 = r.y * scale + origin.y, y1 = (double(r.y) + r.height) * scale + origin.y;
  snap_span(x0, x1);
  snap_span(y0, y1);
  Quad out = quad;
  out.bounds = {float((x0 - origin.x) / scale), float((y0 - origin.y) / scale), float((x1 - x0) / scale),
                float((y1 - y0) / scale)};
  if (quad.border.width > 0) {
    out.border.width = float(std::max(1.0, std::floor(quad.border.width * scale + 0.5)) / scale);
  }
  return out;
}

}  // namespace toolkit::render
