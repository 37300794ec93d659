#include "palewick/widgets/display_curve.h"

#include "palewick/canvas.h"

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

}  // namespace palewick::widgets
