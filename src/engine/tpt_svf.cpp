#include "src/engine/tpt_svf.h"

#include <cmath>
#include <limits>

namespace tolvanel::engine {
namespace {

double svf_denominator(double t, double k) { return std::sqrt((1.0 - t * t) * (1.0 - t * t) + k * k * t * t); }
double corner_ratio(double hz, double fc) {
  return fc > 0.0 ? hz / fc : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double svf_band_magnitude(double hz, double fc, double k) {
  const double t = corner_ratio(hz, fc);
  return t / svf_denominator(t, k);
}

double svf_high_magnitude(double hz, double fc, double k) {
  const double t = corner_ratio(hz, fc);
  return t * t / svf_denominator(t, k);
}

}  // namespace tolvanel::engine
