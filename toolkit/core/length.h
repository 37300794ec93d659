#pragma once
// Lengths and layout limits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolkit/core/geometry.h"

namespace toolkit {

// How much space an element asks for along one axis.
struct Length {
  enum class Kind : uint8_t { Fill, FillPortion, Shrink, Fixed };
  Kind kind = Kind::Shrink;
  float value = 0;  // portion for FillPortion, pixels for Fixed

  static constexpr Length fill() { return {Kind::Fill, 1}; }
  static constexpr Length portion(uint16_t n) { return {Kind::FillPortion, float(n)}; }
  static constexpr Length shrink() { return {Kind::Shrink, 0}; }
  static constexpr Length fixed(float px) { return {Kind::Fixed, px}; }

  // The share of the remaining space this length takes; 0 for those that do not fill.
  float fill_factor() const {
    if (kind == Kind::Fill) return 1;
    if (kind == Kind::FillPortion) return value > 0 ? value : 0;  // NaN and negative portions take nothing
    return 0;
  }
  bool is_fill() const { return fill_factor() > 0; }
  // A container holding a filling child fills too: it passes the wish upwards.
  Length enclose(Length inner) const {
    if (kind == Kind::Shrink && inner.is_fill()) return inner;
    return *this;
  }
  friend constexpr bool operator==(Length, Length) = default;
};

// A widget's lengths along both axes.
struct Sizing {
  Length width = Length::shrink();
  Length height = Length::shrink();
  friend constexpr bool operator==(Sizing, Sizing) = default;
};

// Sugar: a bare number means a fixed length.
inline constexpr Length px(float v) { return Length::fixed(v); }

struct Limits {
  Size min_size{0, 0};
  Size max_size{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};

  static Limits none() { return {}; }
  static Limits exact(Size s) { return {s, s}; }

  // A fixed length pins that axis to its value (clamped into the limits).
  Limits with_width(Length w) const {
    Limits l = *this;
    pin(w, l.min_size.width, l.max_size.width);
    return l;
  }
  Limits with_height(Length h) const {
    Limits l = *this;
    pin(h, l.min_size.height, l.max_size.height);
    return l;
  }
  Limits max_width(float w) const {
    Limits l = *this;
    l.max_size.width = std::clamp(w, l.min_size.width, l.max_size.width);
    return l;
  }
  Limits max_height(float h) const {
    Limits l = *this;
    l.max_size.height = std::clamp(h, l.min_size.height, l.max_size.height);
    return l;
  }
  Limits shrink(Size by) const {
    Limits l;
    l.min_size = {std::max(min_size.width - by.width, 0.0f), std::max(min_size.height - by.height, 0.0f)};
    l.max_size = {std::max(max_size.width - by.width, 0.0f), std::max(max_size.height - by.height, 0.0f)};
    return l;
  }
  // Drops the minimum: children of a container are never forced to be large.
  Limits loose() const { return {{0, 0}, max_size}; }

  Size clamp(Size s) const {
    return {std::clamp(s.width, min_size.width, std::max(min_size.width, max_size.width)),
            std::clamp(s.height, min_size.height, std::max(min_size.height, max_size.height))};
  }

  static void pin(Length len, float& lo, float& hi) {
    if (len.kind != Length::Kind::Fixed) return;
    float v = std::isnan(len.value) ? 0 : std::clamp(len.value, lo, std::max(lo, hi));
    lo = hi = v;
  }

  // The standard resolution: a filling length takes the maximum, a fixed one
  // its value clamped into the limits, a shrinking one the intrinsic size.
  // An infinite maximum (inside a scroll area) makes a fill length shrink.
  float resolve_axis(Length len, float intrinsic, float lo, float hi) const {
    float v;
    switch (len.kind) {
      case Length::Kind::Fill:
        v = std::isfinite(hi) ? hi : intrinsic;
        break;
      case Length::Kind::FillPortion:  // a share of nothing (portion 0) is nothing
        v = len.fill_factor() > 0 ? (std::isfinite(hi) ? hi : intrinsic) : 0;
        break;
      case Length::Kind::Fixed:
        v = len.value;
        break;
      default:
        v = intrinsic;
    }
    // A length or size that is not a number lays out as nothing rather than
    // spreading NaN through the tree.
    if (std::isnan(v)) v = 0;
    if (std::isnan(lo)) lo = 0;
    if (std::isnan(hi)) hi = lo;
    return std::clamp(v, lo, std::max(lo, hi));
  }
  Size resolve(Length width, Length height, Size intrinsic) const {
    return {resolve_axis(width, intrinsic.width, min_size.width, max_size.width),
            resolve_axis(height, intrinsic.height, min_size.height, max_size.height)};
  }
};

enum class Alignment : uint8_t { Start, Center, End };

}  // namespace toolkit
