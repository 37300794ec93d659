/*
 * Turns point lists, circles, arcs and segments into stroked paths, and point lists into filled
 * areas, each drawn as a geometry frame handed to the renderer. Rectangles and labels go to the
 * renderer's quad and text calls instead. Single strokes share stroke_in_box, which grows the
 * path's box by the stroke width, while stroke_polylines builds one frame for several lines so
 * they reach the renderer as one drawing. box_of supplies the bounds and needs at least one point,
 * which every caller checks or guarantees first.
 */
#include "palewick/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "toolkit/render/geometry.h"

namespace palewick {
namespace {

using toolkit::geometry::Frame;
using toolkit::geometry::LineCap;
using toolkit::geometry::LineJoin;
using toolkit::geometry::Path;
using toolkit::geometry::Stroke;

// Strokes `path`, whose points span `box`, on a frame around it.
void stroke_in_box(Renderer& r, Path path, Rectangle box, Color colour, float width) {
  // The box grows by the full width on every side, which covers the half-width a round cap or join
  // reaches past the path: box {10, 10, 100, 50} with width 2 gives the frame {8, 8, 104, 54}.
  Frame frame(Rectangle{box.x - width, box.y - width, box.width + 2 * width, box.height + 2 * width});
  frame.stroke(std::move(path), Stroke{}.with_color(colour).with_width(width).with_cap(LineCap::Round).with_join(
                                    LineJoin::Round));
  r.draw_geometry(frame.into_geometry());
}

// The box of a list of points.
Rectangle box_of(const std::vector<Point>& points) {
  // Starts from the first point, so the list must not be empty; a single point gives a box of zero
  // width and height at that point.
  float x0 = points.front().x, x1 = x0, y0 = points.front().y, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void stroke_polyline(Renderer& r, std::vector<Point> points, Color colour, float width) {
  // An empty list returns here, before box_of reads its first point.
  if (points.empty()) return;
  Path path;
  path.move_to(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
  stroke_in_box(r, std::move(path), box_of(points), colour, width);
}

void stroke_polylines(Renderer& r, const std::vector<ColouredPolyline>& lines, float width) {
  // Stays empty until the first line with points; each later box is merged in, so the frame covers
  // every line.
  std::optional<Rectangle> box;
  for (const ColouredPolyline& l : lines) {
    if (l.points.empty()) continue;
    const Rectangle b = box_of(l.points);
    box = box ? box->united(b) : b;
  }
  // Every line was empty: nothing is drawn and no frame is opened.
  if (!box) return;
  Frame frame(Rectangle{box->x - width, box->y - width, box->width + 2 * width, box->height + 2 * width});
  // This second pass skips the same empty lines, so each stroke lands inside the united box.
  for (const ColouredPolyline& l : lines) {
    if (l.points.empty()) continue;
    Path path;
    path.move_to(l.points.front());
    for (std::size_t i = 1; i < l.points.size(); ++i) path.line_to(l.points[i]);
    frame.stroke(std::move(path), Stroke{}.with_color(l.colour).with_width(width).with_cap(LineCap::Round).with_join(
                                      LineJoin::Round));
  }
  r.draw_geometry(frame.into_geometry());
}

void stroke_polyline_closed(Renderer& r, Point centre, float radius, Color colour, float width) {
  std::vector<Point> points;
  points.reserve(49);
  // 49 points make 48 segments. i = 48 gives a = 2 pi, the first point again, which closes the
  // circle; i = 12 gives a = pi/2, the point (cx, cy + radius).
  for (int i = 0; i <= 48; ++i) {
    const float a = float(i) * 2.0f * std::numbers::pi_v<float> / 48.0f;
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  stroke_polyline(r, std::move(points), colour, width);
}

void stroke_arc(Renderer& r, Color colour, float cx, float cy, float radius, float start, float end, float width) {
  // Our angles start at 12 o'clock; the toolkit's start at 3 o'clock.
  constexpr float kQuarter = std::numbers::pi_v<float> / 2;
  // Ordering the two angles makes the arc run the same way whatever order they come in. Start 0
  // gives from = -pi/2, so the path begins at (cx, cy - radius), straight above the centre.
  const float from = std::min(start, end) - kQuarter;
  const float to = std::max(start, end) - kQuarter;
  Path path;
  path.move_to({cx + radius * std::cos(from), cy + radius * std::sin(from)});
  path.arc({cx, cy}, radius, from, to);
  // The frame is the whole circle's square, not just the arc's extent, so any arc fits.
  stroke_in_box(r, std::move(path), {cx - radius, cy - radius, 2 * radius, 2 * radius}, colour, width);
}

void stroke_line(Renderer& r, Color colour, float x1, float y1, float x2, float y2, float width) {
  // Taking abs of the differences keeps the box's width and height non-negative when the second
  // point lies left of or above the first.
  stroke_in_box(r, Path::line({x1, y1}, {x2, y2}),
                {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)}, colour, width);
}

void fill_rect(Renderer& r, Rectangle bounds, Color colour) {
  r.fill_quad(toolkit::render::Quad{bounds, {}, {}}, colour);
}

void fill_to_baseline(Renderer& r, const std::vector<Point>& points, float base_y, Color colour) {
  if (points.size() < 2) return;
  Path path;
  // Dropping from the baseline to the curve and back, then closing, gives an outline whose bottom
  // edge lies on base_y, so the same path fills toward the line from either side.
  path.move_to({points.front().x, base_y});
  for (const Point& p : points) path.line_to(p);
  path.line_to({points.back().x, base_y});
  path.close();
  Rectangle box = box_of(points);
  // A zero-height strip at base_y stretches the box to the baseline: points with y from 10 to 40
  // and base_y 100 give a box from y 10 with height 90.
  box = box.united({box.x, base_y, box.width, 0});
  Frame frame(box);
  frame.fill(std::move(path), toolkit::geometry::Fill{colour});
  r.draw_geometry(frame.into_geometry());
}

void draw_label(Renderer& r, std::string_view text, toolkit::Font font, toolkit::HAlign align, Color colour,
                float size, float x, float y, Rectangle clip) {
  toolkit::render::Text item;
  item.content = std::string(text);
  // The text box is 400 wide and 1.4 x size high, and the text is centred vertically in it by
  // align_y.
  item.bounds = {400, 1.4f * size};
  item.size = size;
  item.line_height = LINE_HEIGHT;
  item.font = font;
  item.align_x = align;
  item.align_y = toolkit::VAlign::Center;
  r.fill_text(std::move(item), {x, y}, colour, clip);
}

float text_width(std::string_view text, float size) {
  std::size_t scalars = 0;
  // Counts every byte except UTF-8 continuation bytes (top bits 10), so each encoded character
  // counts once: "é", bytes 0xC3 0xA9, counts as one, and at size 10 it measures 6.
  for (const char c : text) scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return float(scalars) * size * 0.6f;
}

}  // namespace palewick
