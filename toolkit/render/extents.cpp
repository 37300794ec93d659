/*
 * Works out conservative rectangles for quads, geometry and text from their own fields. Any
 * non-finite coordinate, and any command that draws nothing, gives an empty Rectangle. Geometry is
 * gathered in a min/max Box, one per primitive, merged into one for the whole geometry.
 */
#include "toolkit/render/extents.h"

#include <cmath>
#include <limits>

namespace toolkit::render {
namespace {

bool finite(float v) { return std::isfinite(v); }
bool finite(const Rectangle& r) { return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height); }

// A running bounding box; empty until something is added.
struct Box {
  // Starts inverted (+inf minimum, -inf maximum), so it stays empty until the first add, and
  // rect() then returns a default Rectangle.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -std::numeric_limits<float>::infinity(), y1 = x1;
  void add(float x, float y, float grow = 0) {
    x0 = std::min(x0, x - grow);
    y0 = std::min(y0, y - grow);
    x1 = std::max(x1, x + grow);
    y1 = std::max(y1, y + grow);
  }
  void add(const Box& b) {
    if (b.empty()) return;
    add(b.x0, b.y0);
    add(b.x1, b.y1);
  }
  // Written as a negation, so NaN corners also count as empty.
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  Rectangle rect() const { return empty() ? Rectangle{} : Rectangle{x0, y0, x1 - x0, y1 - y0}; }
};

bool finite(const geometry::Path& p) {
  for (const auto& op : p.ops())
    if (!finite(op.a) || !finite(op.b) || !finite(op.c) || !finite(op.d) || !finite(op.e)) return false;
  return true;
}

}  // namespace

Rectangle quad_extents(const cmd::Quad& q) {
  const Rectangle& b = q.quad.bounds;
  // Zero, negative or NaN sizes draw nothing. The shadow counts only when it is visible and its
  // offset and blur are finite.
  if (!(b.width > 0 && b.height > 0) || !finite(b)) return {};
  Rectangle out = b;
  const Shadow& sh = q.quad.shadow;
  if (sh.color.a > 0 && finite(sh.offset.x) && finite(sh.offset.y) && finite(sh.blur_radius))
    out = out.united(b.translated(sh.offset).expanded(std::max(sh.blur_radius, 0.0f)));
  return out;
}

Rectangle geometry_extents(const geometry::GeometryData& g) {
  using K = geometry::PathOp::Kind;
  Box all;
  for (const auto& prim : g.primitives) {
    // A primitive with any non-finite operand is dropped whole, so it cannot turn the union into
    // infinity or NaN.
    if (!finite(prim.path)) continue;
    float grow = 0;
    if (auto* st = std::get_if<geometry::Stroke>(&prim.paint)) {
      // Example: width 4 with a Miter join gives half 2 and grow 20, so a line from (0,0) to
      // (10,0) reaches x -20…30 and y -20…20.
      if (!(st->width > 0) || !finite(st->width)) continue;
      const float half = st->width / 2;
      // A mitre reaches at most the miter limit (10, Cairo's default) times the
      // half width from its corner; a square cap the half diagonal.
      grow = st->join == geometry::LineJoin::Miter ? half * 10
             : st->cap == geometry::LineCap::Square ? half * 1.4143f
                                                   : half;
    }
    Box path;
    for (const auto& op : prim.path.ops()) {
      switch (op.kind) {
        case K::Move:
        case K::Line:
        case K::Graph: path.add(op.a, op.b); break;
        case K::Arc:
        // Arcs are bounded by their full circle (centre ± radius), whatever their angles. A
        // negative radius counts as 0.
        case K::Circle: path.add(op.a, op.b, std::max(op.c, 0.0f)); break;
        case K::Rect:
          path.add(op.a, op.b);
          path.add(op.a + op.c, op.b + op.d);
          break;
        case K::Close: break;
      }
    }
    if (path.empty()) continue;
    // Adding both corners grown by `grow` widens the box by `grow` on every side.
    path.add(path.x0, path.y0, grow);
    path.add(path.x1, path.y1, grow);
    all.add(path);
  }
  return all.rect();
}

Rectangle text_box(const cmd::Text& t, Size measured) {
  const Text& tx = t.text;
  const float width = measured.width, total = measured.height;
  // Example: a Center/Center anchor at (100,50) with a measured 40×20 gives {80,40,40,20}.
  const float top = tx.align_y == VAlign::Top      ? t.position.y
                    : tx.align_y == VAlign::Center ? t.position.y - total / 2
                                                   : t.position.y - total;
  const float left = tx.align_x == HAlign::Left      ? t.position.x
                     : tx.align_x == HAlign::Center ? t.position.x - width / 2
                                                    : t.position.x - width;
  return {left, top, width, total};
}

Rectangle text_extents(const cmd::Text& t, Size measured) {
  const Text& tx = t.text;
  if (tx.content.empty() || !(t.color.a > 0) || !(tx.size > 0) || !finite(tx.size) || !finite(t.position.x) ||
      !finite(t.position.y) || !finite(tx.line_height.pixels(tx.size)) || !finite(t.clip))
    return {};
  Rectangle reach = text_box(t, measured).expanded(tx.size);
  // A reach wholly outside the clip draws nothing, so it returns empty rather than a degenerate
  // intersection.
  if (!reach.intersects(t.clip)) return {};
  return reach.intersection(t.clip);
}

}  // namespace toolkit::render
