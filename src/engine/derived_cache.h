#pragma once
// Costly derived values (powers, exponentials, tangents) kept with the inputs they
// were made from and worked out again only when an input differs. The cache
// starts on NaN, which never compares equal, so the first use always computes.

#include <cmath>
#include <limits>

namespace tolvanel::engine {

class CachedValue {
 public:
  template <class F>
  float get(float input, F&& compute) {
    if (!(input == input_)) {
      input_ = input;
      value_ = compute(input);
    }
    return value_;
  }

 private:
  float input_ = std::numeric_limits<float>::quiet_NaN();
  float value_ = 0.0f;
};

class CachedValue2 {
 public:
  template <class F>
  float get(float a, float b, F&& compute) {
    if (!(a == a_) || !(b == b_)) {
      a_ = a;
      b_ = b;
      value_ = compute(a, b);
    }
    return value_;
  }

 private:
  float a_ = std::numeric_limits<float>::quiet_NaN();
  float b_ = std::numeric_limits<float>::quiet_NaN();
  float value_ = 0.0f;
};

// 10^(clamp(db, lo, hi) / 20), or `fallback` when db is not finite.
inline float db_to_gain(float db, float lo, float hi, float fallback) {
  if (!std::isfinite(db)) return fallback;
  return std::pow(10.0f, std::fmin(std::fmax(db, lo), hi) / 20.0f);
}

// A dB setting turned into a linear gain, cached on the setting.
class CachedDbGain {
 public:
  float get(float db, float lo, float hi, float fallback) {
    return cache_.get(db, [&](float x) { return db_to_gain(x, lo, hi, fallback); });
  }

 private:
  CachedValue cache_;
};

}  // namespace tolvanel::engine
