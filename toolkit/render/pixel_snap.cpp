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

bool snap_bounds(const Rectangle& r, double scale, Vector origin, DeviceBox& out) {
  if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
      !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
    return false;
  }
  double x0 = r.x * scale + origin.x, x1 = (double(r.x) + r.width) * scale + origin.x;
  double y0 = r.y * scale + origin.y, y1 = (double(r.y) + r.height) * scale + origin.y;
  snap_span(x0, x1);
  snap_span(y0, y1);
  out = {x0, y0, x1, y1};
  return true;
}

Quad snap_to_pixels(const Quad& quad, double scale, Vector origin) {
  DeviceBox d;
  if (!std::isfinite(quad.border.width) || !snap_bounds(quad.bounds, scale, origin, d)) return quad;
  Quad out = quad;
  out.bounds = {float((d.x0 - origin.x) / scale), float((d.y0 - origin.y) / scale), float((d.x1 - d.x0) / scale),
                float((d.y1 - d.y0) / scale)};
  if (quad.border.width > 0) {
    out.border.width = float(std::max(1.0, std::floor(quad.border.width * scale + 0.5)) / scale);
  }
  return out;
}

}  // namespace toolkit::render
