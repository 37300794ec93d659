/*
 * Converts a parameter's plain value to a normalized 0..1 value and back, for float ranges with a
 * linear, power or two-sided power curve and for integer ranges. FloatRange::normalize clamps the
 * plain value, scales it to the unit interval, bends it by the curve, clamps again and flips it
 * last for reversed ranges. unnormalize undoes these steps in the opposite order. IntRange scales
 * linearly and rounds back with nearest.
 */
#include "framework/params/range.h"

#include <cmath>

namespace framework {

float FloatRange::clamp(float plain) const {
  if (plain < min) return min;
  if (plain > max) return max;
  return plain;  // NaN passes through
}

float FloatRange::normalize(float plain) const {
  // `!(max > min)` also holds when either bound is NaN. For example, min = max = 5 sends every
  // non-NaN input to 0.
  if (!(max > min)) return std::isnan(plain) ? plain : 0.0f;  // a single value sits at 0
  const float unit = (clamp(plain) - min) / (max - min);
  float n = unit;
  switch (kind) {
    case Kind::Linear:
      break;
    case Kind::Skewed:
      // The curve raises the unit value to `factor`. With factor 0.5, unit 0.25 gives n = 0.5, so
      // the lower quarter of the plain range fills half of the normalized range.
      n = std::pow(unit, factor);
      break;
    case Kind::SymmetricalSkewed: {
      const float center_unit = (center - min) / (max - min);
      // Above the center, the upper part of the unit interval maps onto 0.5..1. For min 0, max 10,
      // center 5 and factor 2, unit 0.75 gives scaled 0.5 and n = 0.25 x 0.5 + 0.5 = 0.625.
      if (unit > center_unit) {
        const float scaled = (unit - center_unit) / (1.0f - center_unit);
        n = std::pow(scaled, factor) * 0.5f + 0.5f;
      } else {
        const float inverted = 1.0f - unit / center_unit;
        n = (1.0f - std::pow(inverted, factor)) * 0.5f;
      }
      break;
    }
  }
  // Clamping before the flip keeps a reversed result inside 0..1 too.
  n = clamp01(n);
  return reversed ? 1.0f - n : n;
}

float FloatRange::unnormalize(float normalized) const {
  float n = clamp01(normalized);
  if (reversed) n = 1.0f - n;
  float unit = n;
  switch (kind) {
    case Kind::Linear:
      break;
    case Kind::Skewed:
      // This is the inverse of normalize's pow(unit, factor), so unnormalize(normalize(x)) comes
      // back to x up to rounding.
      unit = std::pow(n, 1.0f / factor);
      break;
    case Kind::SymmetricalSkewed: {
      const float center_unit = (center - min) / (max - min);
      if (n > 0.5f) {
        const float scaled = (n - 0.5f) * 2.0f;
        unit = std::pow(scaled, 1.0f / factor) * (1.0f - center_unit) + center_unit;
      } else {
        const float inverted = 1.0f - n * 2.0f;
        unit = (1.0f - std::pow(inverted, 1.0f / factor)) * center_unit;
      }
      break;
    }
  }
  return min + unit * (max - min);
}

float FloatRange::skew_factor_for_center(float min, float max, float center) {
  // Solves pow(center_unit, factor) = 0.5. For min 0, max 100 and center 25 it gives log 0.5 / log
  // 0.25 = 0.5, and normalize(25) = 0.25^0.5 = 0.5.
  return std::log(0.5f) / std::log((center - min) / (max - min));
}

float IntRange::normalize(std::int32_t plain) const {
  // A range of a single value has nothing to divide: it sits at 0.
  if (max <= min) return 0.0f;
  // The difference is taken in double so that plain - min cannot overflow int32. For min -100, max
  // 100 and plain 50 it gives 150 / 200 = 0.75.
  const float n = float(double(plain) - double(min)) / float(max - min);
  return clamp01(n);
}

std::int32_t IntRange::unnormalize(float normalized) const {
  if (std::isnan(normalized)) return min;
  // For min 0, max 10 and normalized 0.35: 3.5 rounds half away from zero to 4, so the result is
  // 4.
  return static_cast<std::int32_t>(nearest(clamp01(normalized) * float(max - min))) + min;
}

}  // namespace framework
