#include "palewick/widgets/tone_curves.h"

#include <algorithm>
#include <cmath>

#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {
namespace {

constexpr float kInset = 8;              // unscaled, like every size of the plot
constexpr float kNotFiniteDb = -54.0f;   // below the axis: drawn on its bottom edge
constexpr float kStrokeWidth = 1.75f;
constexpr float kUnderCurveAlpha = 0.12f;

struct GridLine {
  float hz;
  const char* label;
};
constexpr GridLine kGrid[] = {{100, "100"}, {1000, "1k"}, {10000, "10k"}};

}  // namespace

toolkit::Rectangle tone_plot_area(toolkit::Rectangle bounds) {
  return {bounds.x + kInset, bounds.y + kInset, std::max(bounds.width - 2 * kInset, 1.0f),
          std::max(bounds.height - 2 * kInset, 1.0f)};
}

std::vector<toolkit::Point> tone_curve_points(toolkit::Rectangle plot, const std::vector<float>& values) {
  std::vector<toolkit::Point> points;
  const std::size_t count = values.size();
  if (count < 2) return points;
  const std::size_t n = std::max<std::size_t>(std::size_t(std::floor(plot.width)), 2);
  points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float t = float(i) / float(n - 1) * float(count - 1);
    const std::size_t j = std::size_t(std::floor(t));
    const std::size_t a = std::min(j, count - 1), b = std::min(j + 1, count - 1);
    float v = values[a] + (values[b] - values[a]) * (t - float(j));
    if (!std::isfinite(v)) v = kNotFiniteDb;
    points.push_back({plot.x + float(i), plot.y + db_to_unit(v) * plot.height});
  }
  return points;
}

void draw_tone_curves(toolkit::render::Renderer& r, toolkit::Rectangle bounds, const std::vector<ToneCurve>& curves,
                      toolkit::Rectangle viewport) {
  paint_screen(r, bounds);
  // The labels are clipped to the viewport only: a plot narrower than its grid
  // labels writes them out past its edge.
  const toolkit::Rectangle plot = tone_plot_area(bounds);
  const float bottom = plot.bottom();
  fill_hline(r, SURFACE, plot.x, plot.y + db_to_unit(0) * plot.height, plot.width);
  for (const GridLine& line : kGrid) {
    const float gx = plot.x + freq_to_unit(line.hz) * plot.width;
    fill_vline(r, LINE, gx, plot.y, plot.height);
    draw_label(r, line.label, GEIST_MONO_MEDIUM, toolkit::HAlign::Left, TEXT_MUTED, 9, gx + 2, bottom - 6, viewport);
  }
  // The curves are graphs, one drawing together: the back end paints them
  // column by column, at a cost that follows the pixels they cover.
  std::vector<bool> drawn(curves.size(), false);
  toolkit::geometry::Frame strokes(plot.expanded(kStrokeWidth));
  for (std::size_t k = 0; k < curves.size(); ++k) {
    const ToneCurve& curve = curves[k];
    const std::vector<toolkit::Point> points = tone_curve_points(plot, curve.values);
    if (points.empty()) continue;  // still holds its legend row
    drawn[k] = true;
    if (curves.size() == 1) {
      const Color tint = curve.colour.with_alpha(kUnderCurveAlpha);
      for (const toolkit::Point& p : points) {
        if (bottom - p.y > 0.5f) fill_rect(r, {p.x, p.y, 1, bottom - p.y}, tint);
      }
    }
    stroke_graph(strokes, points, curve.colour, kStrokeWidth);
  }
  if (std::find(drawn.begin(), drawn.end(), true) != drawn.end()) r.draw_geometry(strokes.into_geometry());
  // The legends go over every curve, on a backing of the screen's colour, so a
  // curve along the 0 dB line never runs through a name: drawn right after its
  // own curve and unbacked, the Compact's second legend row ("C3") would be
  // struck through by the four filter curves after it, which sit on 0 dB.
  float legend_width = 0;
  for (std::size_t k = 0; k < curves.size(); ++k) {
    if (drawn[k]) legend_width = std::max(legend_width, text_width(curves[k].name, 10));
  }
  if (legend_width > 0) {
    const toolkit::Rectangle backing{plot.x, plot.y + 1, legend_width + 9, 12 * float(curves.size()) + 2};
    fill_rect(r, backing.intersection(plot), WELL.with_alpha(0.85f));
  }
  for (std::size_t k = 0; k < curves.size(); ++k) {
    if (!drawn[k]) continue;
    draw_label(r, curves[k].name, GEIST_MONO_MEDIUM, toolkit::HAlign::Left, curves[k].colour, 10, plot.x + 6,
               plot.y + 8 + 12 * float(k), viewport);
  }
}

}  // namespace palewick::widgets
