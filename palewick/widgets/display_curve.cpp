#include "palewick/widgets/display_curve.h"

#include <algorithm>

#include "palewick/canvas.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {

std::vector<std::vector<toolkit::Point>> curve_pieces(const std::vector<toolkit::Point>& points, float piece,
                                                      std::size_t overlap) {
  std::vector<std::vector<toolkit::Point>> pieces;
  if (points.size() < 2) {
    pieces.push_back(points);
    return pieces;
  }
  std::size_t start = 0;
  while (start + 1 < points.size()) {
    std::size_t end = start + 1;
    while (end + 1 < points.size() && points[end + 1].x - points[start].x <= piece) ++end;
    const std::size_t from = start >= overlap ? start - overlap : 0;
    pieces.emplace_back(points.begin() + long(from), points.begin() + long(end) + 1);
    start = end;
  }
  return pieces;
}

void stroke_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour, float width) {
  for (std::vector<toolkit::Point>& piece : curve_pieces(points)) stroke_polyline(r, std::move(piece), colour, width);
}

void fill_under_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, float base_y,
                      Color colour, std::size_t overlap) {
  for (const std::vector<toolkit::Point>& piece : curve_pieces(points, CURVE_PIECE, overlap))
    fill_to_baseline(r, piece, base_y, colour);
}

void stroke_curve_over_columns(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, float base_y,
                               float column, Color tint, Color colour, float width) {
  using namespace toolkit::geometry;
  const std::vector<std::vector<toolkit::Point>> pieces = curve_pieces(points);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::vector<toolkit::Point>& piece = pieces[k];
    if (piece.empty()) continue;
    float x0 = piece.front().x, x1 = x0, y0 = piece.front().y, y1 = std::max(y0, base_y);
    for (const toolkit::Point& p : piece) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    Frame frame(toolkit::Rectangle{x0 - width, y0 - width, x1 + column - x0 + 2 * width, y1 - y0 + 2 * width});
    // A piece's last point is the next one's first: its column goes with the next.
    const std::size_t columns = k + 1 < pieces.size() ? piece.size() - 1 : piece.size();
    for (std::size_t i = 0; i < columns; ++i) {
      const toolkit::Point& p = piece[i];
      if (base_y - p.y > 0.5f) frame.fill_rectangle(p, {column, base_y - p.y}, Fill{tint});
    }
    Path path;
    path.move_to(piece.front());
    for (std::size_t i = 1; i < piece.size(); ++i) path.line_to(piece[i]);
    frame.stroke(std::move(path),
                 Stroke{}.with_color(colour).with_width(width).with_cap(LineCap::Round).with_join(LineJoin::Round));
    r.draw_geometry(frame.into_geometry());
  }
}

}  // namespace palewick::widgets
