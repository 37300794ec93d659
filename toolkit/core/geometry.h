/*
 * Value types with friend operators: subtracting two Points gives a Vector, and adding a Vector
 * moves a Point, so positions and offsets stay separate types. Rectangle is built from a Point and
 * a Size, Padding feeds Rectangle::shrunk, and Radius stands alone.
 */
#pragma once
// Plain geometry in logical pixels: points, vectors, sizes, rectangles, padding.
#include <algorithm>
#include <array>
#include <cmath>

namespace toolkit {

struct Vector {
  float x = 0, y = 0;
  friend Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector operator-(Vector a) { return {-a.x, -a.y}; }
  friend Vector operator*(Vector a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector, Vector) = default;
};

struct Point {
  float x = 0, y = 0;
  friend Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
  friend Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
  // The offset from b to a; e.g. {5,7} minus {2,3} is {3,4}.
  friend Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(Point, Point) = default;
  // Straight-line distance through std::hypot; e.g. from {0,0} to {3,4} it is 5.
  float distance(Point o) const { return std::hypot(x - o.x, y - o.y); }
};

struct Size {
  float width = 0, height = 0;
  friend bool operator==(Size, Size) = default;
  // Adds the deltas with no clamping, so negative deltas can give a negative size.
  Size expand(float dw, float dh) const { return {width + dw, height + dh}; }
  Size min(Size o) const { return {std::min(width, o.width), std::min(height, o.height)}; }
  Size max(Size o) const { return {std::max(width, o.width), std::max(height, o.height)}; }
};

// Edge sizes, in the order top, right, bottom, left.
struct Padding {
  float top = 0, right = 0, bottom = 0, left = 0;
  constexpr Padding() = default;
  // Not explicit, so a bare float converts to an even Padding wherever one is expected.
  constexpr Padding(float all) : top(all), right(all), bottom(all), left(all) {}
  constexpr Padding(float vertical, float horizontal)
      : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
  constexpr Padding(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
  // E.g. Padding(4, 10) gives horizontal 20 and vertical 8.
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  friend bool operator==(Padding, Padding) = default;
};

struct Rectangle {
  float x = 0, y = 0, width = 0, height = 0;

  static Rectangle from(Point p, Size s) { return {p.x, p.y, s.width, s.height}; }
  Point position() const { return {x, y}; }
  Size size() const { return {width, height}; }
  // E.g. {10, 20, 40, 30} has its centre at {30, 35}.
  Point center() const { return {x + width / 2, y + height / 2}; }
  float right() const { return x + width; }
  float bottom() const { return y + height; }

  // Half-open on both axes: the right and bottom edges belong to the neighbour.
  bool contains(Point p) const { return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height; }

  Rectangle translated(Vector v) const { return {x + v.x, y + v.y, width, height}; }
  // Grows by the same amount on every side; e.g. expanded(2) of {10,10,4,4} is {8,8,8,8}.
  Rectangle expanded(float by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
  Rectangle shrunk(const Padding& p) const {
    // The origin moves by left and top, but width and height stop at zero when the padding is
    // larger than the rectangle.
    return {x + p.left, y + p.top, std::max(width - p.horizontal(), 0.0f), std::max(height - p.vertical(), 0.0f)};
  }
  bool intersects(const Rectangle& o) const {
    // Strict comparisons, so rectangles that only share an edge do not intersect, which matches
    // the half-open contains.
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
  // The overlap of two rectangles; an empty rectangle (zero size) when they do not meet.
  Rectangle intersection(const Rectangle& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
    // With no overlap the empty result sits at the larger corner; e.g. {0,0,10,10} and {20,0,5,5}
    // give {20,0,0,0}.
    if (r <= l || b <= t) return {l, t, 0, 0};
    return {l, t, r - l, b - t};
  }
  Rectangle united(const Rectangle& o) const {
    // The bounding box of both; a zero-size rectangle still counts, so it can stretch the result
    // to reach its position.
    float l = std::min(x, o.x), t = std::min(y, o.y);
    float r = std::max(x + width, o.x + o.width), b = std::max(y + height, o.y + o.height);
    return {l, t, r - l, b - t};
  }
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
struct Radius {
  std::array<float, 4> corners{0, 0, 0, 0};
  constexpr Radius() = default;
  constexpr Radius(float all) : corners{all, all, all, all} {}
  constexpr Radius(float tl, float tr, float br, float bl) : corners{tl, tr, br, bl} {}
  float top_left() const { return corners[0]; }
  float top_right() const { return corners[1]; }
  float bottom_right() const { return corners[2]; }
  float bottom_left() const { return corners[3]; }
  // Negative radii count as zero too.
  bool is_zero() const { return corners[0] <= 0 && corners[1] <= 0 && corners[2] <= 0 && corners[3] <= 0; }
  friend bool operator==(const Radius&, const Radius&) = default;
};

}  // namespace toolkit
