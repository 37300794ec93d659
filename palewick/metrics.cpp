/*
 * Computes the zoom at which a base layout fits a window, and maps frequencies and levels onto the
 * 0..1 axes of the live displays.
 */
#include "palewick/metrics.h"

#include <algorithm>
#include <cmath>

namespace palewick {

float fit_zoom(float width, float height, float base_width, float base_height) {
  if (!(base_width > 0.0f) || !(base_height > 0.0f)) return 1.0f;
  const float wx = width / base_width;
  const float wy = height / base_height;
  float m;
  if (std::isnan(wx)) {
    m = wy;
  } else if (std::isnan(wy)) {
    m = wx;
  } else {
    // A 1600x900 window on a 1000x600 base gives ratios 1.6 and 1.5, so the zoom is 1.5.
    m = std::min(wx, wy);
  }
  if (!std::isfinite(m)) return 1.0f;
  return std::clamp(m, 1.0f, 1.75f);
}

float freq_to_unit(float hz) {
  if (!(hz > 20.0f)) return 0.0f;
  static const float kLn20 = std::log(20.0f);
  static const float kLn1000 = std::log(1000.0f);
  // ln(20000/20) is ln 1000, so 20 kHz maps to 1 and about 632 Hz to 0.5.
  return std::clamp((std::log(hz) - kLn20) / kLn1000, 0.0f, 1.0f);
}

float db_to_unit(float db) {
  if (std::isnan(db)) return 1.0f;
  return std::clamp((6.0f - db) / 54.0f, 0.0f, 1.0f);
}

}  // namespace palewick
