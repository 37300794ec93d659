#pragma once
// Colours as four floats (straight, not premultiplied alpha), and the
// background and gradient types shared by the looks and the display list.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace toolkit {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  static constexpr Color rgb8(uint8_t r, uint8_t g, uint8_t b, float a = 1.0f) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
  }
  static constexpr Color from_hex(uint32_t rrggbb, float a = 1.0f) {
    return rgb8(uint8_t(rrggbb >> 16), uint8_t(rrggbb >> 8), uint8_t(rrggbb), a);
  }
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr Color scale_alpha(float k) const { return {r, g, b, a * k}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;

  static const Color BLACK, WHITE, TRANSPARENT;
};
inline constexpr Color Color::BLACK{0, 0, 0, 1};
inline constexpr Color Color::WHITE{1, 1, 1, 1};
inline constexpr Color Color::TRANSPARENT{0, 0, 0, 0};

struct ColorStop {
  float offset = 0;  // 0..1 along the gradient
  Color color;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// Up to eight stops, kept in a fixed array so that looks stay plain values.
struct Stops {
  static constexpr int MAX = 8;
  std::array<ColorStop, MAX> stops{};
  int count = 0;

  Stops& add(float offset, Color c) {
    if (count < MAX) stops[count++] = {offset, c};
    return *this;
  }
  const ColorStop* begin() const { return stops.data(); }
  const ColorStop* end() const { return stops.data() + count; }
  friend bool operator==(const Stops& a, const Stops& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
      if (!(a.stops[i] == b.stops[i])) return false;
    return true;
  }
};

// A linear gradient over a quad, by angle in radians: 0 runs from the bottom
// edge to the top edge, pi/2 from left to right, pi from top to bottom. The
// gradient line is the shortest one through the centre that spans the quad.
struct Gradient {
  float angle = 3.14159265f;
  Stops stops;

  static Gradient vertical(Color top, Color bottom) {
    Gradient g;
    g.stops.add(0, top).add(1, bottom);
    return g;
  }
  Gradient& add_stop(float offset, Color c) {
    stops.add(offset, c);
    return *this;
  }
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// None, a solid colour, or a gradient.
using Background = std::variant<std::monostate, Color, Gradient>;

}  // namespace toolkit
