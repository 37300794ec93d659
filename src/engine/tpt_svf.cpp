#include "src/engine/tpt_svf.h"

#include <cmath>

namespace tolvanel::engine {

TptSvf::Out TptSvf::tick(float x, float fc, float fs, float k) {
  // At rest with no input the filter stays at rest; the tangent can wait.
  if (x == 0.0f && ic1_ == 0.0f && ic2_ == 0.0f) return {0.0f, 0.0f};
  if (fc != cached_fc_ || fs != cached_fs_) {
    cached_fc_ = fc;
    cached_fs_ = fs;
    g_ = std::tan(3.14159265f * fc / fs);
  }
  if (!std::isfinite(ic1_)) ic1_ = 0.0f;
  if (!std::isfinite(ic2_)) ic2_ = 0.0f;
  const float g = g_;
  const float a1 = 1.0f / (1.0f + g * (g + k));
  const float a2 = g * a1;
  const float a3 = g * a2;
  const float d = x - ic2_;
  const float band = a1 * ic1_ + a2 * d;
  const float low = ic2_ + a2 * ic1_ + a3 * d;
  ic1_ = 2.0f * band - ic1_;
  ic2_ = 2.0f * low - ic2_;
  if (std::fabs(ic1_) < 1e-24f && std::fabs(ic2_) < 1e-24f) {
    ic1_ = 0.0f;
    ic2_ = 0.0f;
  }
  return {band, low};
}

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

void TptSvf::clear() {
  ic1_ = 0.0f;
  ic2_ = 0.0f;
  cached_fc_ = std::numeric_limits<float>::quiet_NaN();
  cached_fs_ = std::numeric_limits<float>::quiet_NaN();
}

}  // namespace tolvanel::engine
