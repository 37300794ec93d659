#pragma once
// Mappings between a parameter's plain value and its normalized 0..1 value.

#include <cstdint>

namespace framework {

// Rounds to the nearest integer, halves away from zero.
inline float nearest(float x);

// A normalized value held to 0..1. NaN passes through: every comparison with
// it fails, and whoever asks decides what it shows.
constexpr float clamp01(float n) { return n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n); }

struct FloatRange {
  enum class Kind : std::uint8_t {
    Linear,            // min + n (max - min)
    Skewed,            // min + n^(1/factor) (max - min): factor < 1 widens the low end
    SymmetricalSkewed  // skewed away from `center` in both directions
  };

  Kind kind = Kind::Linear;
  float min = 0.0f;
  float max = 1.0f;
  float factor = 1.0f;
  float center = 0.0f;
  // Reversed ranges run from max at n = 0 to min at n = 1.
  bool reversed = false;

  static constexpr FloatRange linear(float min, float max) { return {Kind::Linear, min, max, 1.0f, 0.0f, false}; }
  static constexpr FloatRange skewed(float min, float max, float factor) {
    return {Kind::Skewed, min, max, factor, 0.0f, false};
  }
  static constexpr FloatRange symmetrical_skewed(float min, float max, float factor, float center) {
    return {Kind::SymmetricalSkewed, min, max, factor, center, false};
  }
  constexpr FloatRange reverse() const {
    FloatRange r = *this;
    r.reversed = !r.reversed;
    return r;
  }

  float clamp(float plain) const;
  // Plain -> normalized, clamped to 0..1; 0 for a range of a single value.
  // NaN stays NaN.
  float normalize(float plain) const;
  // Normalized (clamped to 0..1 first) -> plain.
  float unnormalize(float normalized) const;

  // The skew factor that puts `center` at the middle of a skewed range.
  static float skew_factor_for_center(float min, float max, float center);
};

struct IntRange {
  std::int32_t min = 0;
  std::int32_t max = 1;

  std::int32_t clamp(std::int32_t plain) const { return plain < min ? min : (plain > max ? max : plain); }
  // (plain - min) / (max - min) clamped to 0..1; 0 for a range of a single value.
  float normalize(std::int32_t plain) const;
  // min + the nearest integer to normalized x (max - min); NaN gives min.
  std::int32_t unnormalize(float normalized) const;
  std::int32_t step_count() const { return max - min; }
};

inline float nearest(float x) {
  // std::round's answer (halves away from zero, the sign of x kept, whole
  // numbers from 2^23 on, infinities and NaN as they are) without its call:
  // below 2^23 the part after the point is exact.
  if (!(__builtin_fabsf(x) < 8388608.0f)) return x;
  const float whole = static_cast<float>(static_cast<std::int32_t>(x));  // toward zero
  const float rest = x - whole;
  const float rounded = rest >= 0.5f ? whole + 1.0f : (rest <= -0.5f ? whole - 1.0f : whole);
  return __builtin_copysignf(rounded, x);
}

}  // namespace framework
