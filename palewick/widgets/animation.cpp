#include "palewick/widgets/animation.h"

#include <chrono>
#include <cmath>

namespace palewick::widgets {

toolkit::Instant monotonic_now() { return std::chrono::steady_clock::now(); }

double AnimationStart::elapsed_s(toolkit::Instant now) const {
  if (!started) started = now;
  const double s = std::chrono::duration<double>(now - *started).count();
  return s > 0.0 ? s : 0.0;
}

float lfo_turns(double elapsed_s, float rate_hz, float offset) {
  const double u = elapsed_s * double(rate_hz) + double(offset);
  if (!std::isfinite(u)) return 0.0f;
  return float(u - std::floor(u));
}

}  // namespace palewick::widgets
