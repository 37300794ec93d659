#pragma once
// The state-variable filter in the topology-preserving trapezoidal form, used for
// the Continental's low cut (high-pass) and the Compact's formants (band-pass).

#include <limits>

namespace tolvanel::engine {

class TptSvf {
 public:
  struct Out {
    float band;
    float low;
  };

  // One sample at corner fc (already limited below 0.45 fs) and damping k = 1/Q.
  Out tick(float x, float fc, float fs, float k);

  // States to 0, tangent cache invalid.
  void clear();

  float ic1() const { return ic1_; }
  float ic2() const { return ic2_; }

 private:
  float ic1_ = 0.0f;
  float ic2_ = 0.0f;
  float cached_fc_ = std::numeric_limits<float>::quiet_NaN();
  float cached_fs_ = std::numeric_limits<float>::quiet_NaN();
  float g_ = 0.0f;
};

// The filter's analogue prototype at a frequency, for a corner fc and damping
// k: with t = hz / fc, the band-pass t / sqrt((1 - t^2)^2 + (k t)^2), whose
// peak at the corner is 1 / k, and the high-pass t^2 / sqrt(...), 1 / k at
// the corner and 1 far above it. fc at or below 0 and NaN give NaN.
double svf_band_magnitude(double hz, double fc, double k);
double svf_high_magnitude(double hz, double fc, double k);

}  // namespace tolvanel::engine
