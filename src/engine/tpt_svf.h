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

}  // namespace tolvanel::engine
