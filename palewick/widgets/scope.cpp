/*
 * Turns a window of samples into min/max bars, one per pixel column of the plot, and draws them.
 * for_each_scope_bar works out each bar and hands it straight to a callback, so draw_scope paints
 * without keeping anything. scope_bars collects the very same bars into a vector.
 */
#include "palewick/widgets/scope.h"

#include <algorithm>
#include <cmath>

#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {

toolkit::Rectangle scope_plot_area(toolkit::Rectangle b) {
  return {b.x + 8, b.y + 8, std::max(b.width - 16, 1.0f), std::max(b.height - 16, 1.0f)};
}

namespace {

// `bar(rectangle)` for each bar of scope_bars, left to right, with nothing kept.
template <class Bar>
void for_each_scope_bar(toolkit::Rectangle plot, std::span<const float> samples, Bar&& bar) {
  if (std::isnan(plot.width)) return;
  // Only whole columns count, and a negative width gives none.
  const std::size_t columns = std::size_t(std::max(std::floor(plot.width), 0.0f));
  const std::size_t count = samples.size();
  const float centre = plot.y + plot.height / 2;
  const float amplitude = 0.45f * plot.height;
  float previous_top = 0, previous_bottom = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    // Spans use integer division: 1024 samples over 96 columns put samples 0..9 in column 0 and
    // 10..20 in column 1. With more columns than samples, some spans are empty and draw at 0.
    const std::size_t begin = i * count / columns;
    const std::size_t end = std::min((i + 1) * count / columns, count);
    float lo = 0, hi = 0;
    if (begin < end) {
      // Starting at the far ends lets any clamped sample narrow them.
      lo = 1;
      hi = -1;
      for (std::size_t k = begin; k < end; ++k) {
        const float s = std::clamp(samples[k], -1.0f, 1.0f);  // NaN stays NaN and is drawn at neither end
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
      if (lo > hi) lo = hi = 0;  // only NaN samples
    }
    // y grows downwards, so the highest sample gives the top.
    const float top = centre - hi * amplitude;
    const float bottom = centre - lo * amplitude;
    // The first column has no left neighbour, so it joins with itself.
    if (i == 0) {
      previous_top = top;
      previous_bottom = bottom;
    }
    // Reaching to the neighbour's ends closes gaps on steep slopes: a neighbour at y 10..12 and
    // this column at 20..22 give a bar from 12 to 22.
    const float bar_top = std::min(top, previous_bottom);
    const float bar_bottom = std::max(bottom, previous_top);
    // A bar lower than 1.5 px grows about its middle, so silence sits on the centre line.
    const float height = bar_bottom - bar_top;
    if (height >= 1.5f) bar(toolkit::Rectangle{plot.x + float(i), bar_top, 1, height});
    else bar(toolkit::Rectangle{plot.x + float(i), (bar_top + bar_bottom) / 2 - 0.75f, 1, 1.5f});
    previous_top = top;
    previous_bottom = bottom;
  }
}

}  // namespace

std::vector<toolkit::Rectangle> scope_bars(toolkit::Rectangle plot, std::span<const float> samples) {
  std::vector<toolkit::Rectangle> bars;
  if (!std::isnan(plot.width)) bars.reserve(std::size_t(std::max(std::floor(plot.width), 0.0f)));
  for_each_scope_bar(plot, samples, [&](const toolkit::Rectangle& b) { bars.push_back(b); });
  return bars;
}

void draw_scope(toolkit::render::Renderer& r, toolkit::Rectangle bounds, std::span<const float> samples, Color trace) {
  paint_screen(r, bounds);
  const toolkit::Rectangle plot = scope_plot_area(bounds);
  // The centre line is drawn first, so the trace's bars cover it.
  fill_hline(r, SURFACE, plot.x, plot.y + plot.height / 2, plot.width);
  for_each_scope_bar(plot, samples, [&](const toolkit::Rectangle& bar) { fill_rect(r, bar, trace); });
}

}  // namespace palewick::widgets
