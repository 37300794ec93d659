/*
 * Draws sampled curves and the areas under them in one of two ways: split into narrow runs that go
 * to the renderer one by one (curve_pieces picks the runs), or whole as graph paths in a single
 * geometry Frame. The whole-curve callers size the Frame's box around the points, grown by the
 * stroke width and taking in any fill's baseline. They add paths through stroke_graph and
 * fill_graph_to_baseline, then hand the finished geometry to the renderer in one call.
 */
#include "palewick/widgets/display_curve.h"

#include <algorithm>

#include "palewick/canvas.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {
namespace {

// The box of `points` (in x order) and the line at `y`, grown by a stroke's `width`.
toolkit::Rectangle box_around(const std::vector<toolkit::Point>& points, float y, float width) {
  // The x extent comes from the first and last points alone, so the points must be in x order and
  // non-empty; each caller here passes two or more.
  float x0 = points.front().x, x1 = points.back().x, y0 = y, y1 = y;
  for (const toolkit::Point& p : points) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  return {x0 - width, y0 - width, x1 - x0 + 2 * width, y1 - y0 + 2 * width};
}

}  // namespace

std::vector<std::vector<toolkit::Point>> curve_pieces(const std::vector<toolkit::Point>& points, float piece,
                                                      std::size_t overlap) {
  std::vector<std::vector<toolkit::Point>> pieces;
  if (points.size() < 2) {
    pieces.push_back(points);
    return pieces;
  }
  // Worked example: points at x = 0, 20, 40, 60, 80 with piece 48 give runs 0..40 and 40..80. With
  // overlap 2, the second run starts back at index 0 instead of index 2.
  std::size_t start = 0;
  while (start + 1 < points.size()) {
    // Each run holds at least start and start + 1, even when that one step is wider than piece. It
    // then grows while the next point stays within piece of the run's first x.
    std::size_t end = start + 1;
    while (end + 1 < points.size() && points[end + 1].x - points[start].x <= piece) ++end;
    const std::size_t from = start >= overlap ? start - overlap : 0;
    pieces.emplace_back(points.begin() + long(from), points.begin() + long(end) + 1);
    // The next run begins on this run's last point, so consecutive strokes share their joint.
    start = end;
  }
  return pieces;
}

void stroke_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour, float width) {
  for (std::vector<toolkit::Point>& piece : curve_pieces(points)) stroke_polyline(r, std::move(piece), colour, width);
}

void stroke_graph_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour,
                        float width) {
  for (const std::vector<toolkit::Point>& piece : curve_pieces(points)) {
    if (piece.size() < 2) continue;
    // The box is the piece's own extent grown by the stroke width on every side, which keeps round
    // caps and joins inside the Frame.
    float x0 = piece.front().x, x1 = piece.back().x, y0 = piece.front().y, y1 = y0;
    for (const toolkit::Point& p : piece) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    toolkit::geometry::Frame frame(
        toolkit::Rectangle{x0 - width, y0 - width, x1 - x0 + 2 * width, y1 - y0 + 2 * width});
    stroke_graph(frame, piece, colour, width);
    r.draw_geometry(frame.into_geometry());
  }
}

void fill_under_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, float base_y,
                      Color colour, std::size_t overlap) {
  for (const std::vector<toolkit::Point>& piece : curve_pieces(points, CURVE_PIECE, overlap))
    fill_to_baseline(r, piece, base_y, colour);
}

void stroke_graph(toolkit::geometry::Frame& frame, const std::vector<toolkit::Point>& points, Color colour,
                  float width) {
  using namespace toolkit::geometry;
  if (points.size() < 2) return;  // a lone point draws nothing, as a path of a move alone
  Path& path = frame.stroke_path(
      Stroke{}.with_color(colour).with_width(width).with_cap(LineCap::Round).with_join(LineJoin::Round));
  path.move_to(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.graph_to(points[i]);
}

void fill_graph_to_baseline(toolkit::geometry::Frame& frame, const std::vector<toolkit::Point>& points, float base_y,
                            Color tint) {
  using namespace toolkit::geometry;
  if (points.size() < 2) return;
  Path& path = frame.fill_path(Fill{tint});
  // The outline runs from the baseline under the first point, through every point, and back to the
  // baseline under the last, so parts above and below base_y are filled alike.
  path.move_to({points.front().x, base_y});
  for (const toolkit::Point& p : points) path.graph_to(p);
  path.graph_to({points.back().x, base_y});
  path.close();
}

void stroke_moving_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour,
                         float width) {
  if (points.size() < 2) return;
  toolkit::geometry::Frame frame(box_around(points, points.front().y, width));
  stroke_graph(frame, points, colour, width);
  r.draw_geometry(frame.into_geometry());
}

void draw_moving_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, float base_y,
                       Color tint, Color colour, float width) {
  if (points.size() < 2) return;
  // The box takes in base_y so the whole tinted area fits the frame. The fill goes in before the
  // stroke, so the line lies over the tint.
  toolkit::geometry::Frame frame(box_around(points, base_y, width));
  fill_graph_to_baseline(frame, points, base_y, tint);
  stroke_graph(frame, points, colour, width);
  r.draw_geometry(frame.into_geometry());
}

void fill_columns_under(toolkit::geometry::Frame& frame, const std::vector<toolkit::Point>& points, float base_y,
                        float column, Color tint) {
  using namespace toolkit::geometry;
  if (points.empty()) return;
  Path& path = frame.fill_path(Fill{tint});
  path.move_to({points.front().x, base_y});
  for (const toolkit::Point& p : points) {
    // A column shorter than half a pixel, or at or below the baseline, is flattened onto base_y.
    // With base_y 100, a point at 99.6 gives 0.4 and stays flat, while one at 99 rises to 99.
    const float top = base_y - p.y > 0.5f ? p.y : base_y;
    path.graph_to({p.x, top});
    // Each point adds the two top corners of its column, so neighbouring columns join as vertical
    // steps.
    path.graph_to({p.x + column, top});
  }
  path.graph_to({points.back().x + column, base_y});
  path.close();
}

}  // namespace palewick::widgets
