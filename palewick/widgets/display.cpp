/*
 * Geometry shared by the displays: the plot area inset from the bounds, a log frequency axis of
 * three decades from 20 Hz, a filter magnitude placed on a +6 .. -36 dB axis, and the grid with
 * labels at 100 Hz, 1 kHz and 10 kHz.
 */
#include "palewick/widgets/display.h"

#include <algorithm>
#include <cmath>

#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

constexpr float kInset = 8;  // unscaled, like every size of the displays

// At least 1; NaN gives 1.
float side(float length) { return length - 2 * kInset > 1.0f ? length - 2 * kInset : 1.0f; }

}  // namespace

toolkit::Rectangle display_plot_area(toolkit::Rectangle bounds) {
  return {bounds.x + kInset, bounds.y + kInset, side(bounds.width), side(bounds.height)};
}

// Example: 0 gives 20 Hz, 0.5 about 632 Hz, and 1 gives 20 kHz.
float unit_to_freq(float u) { return 20.0f * std::pow(1000.0f, u); }

float freq_at(toolkit::Rectangle plot, float x) {
  const float u = (x - plot.x) / plot.width;
  // Clamped so a drag past either edge stays inside 20 Hz .. 20 kHz; NaN gives 20 Hz.
  return unit_to_freq(std::isnan(u) ? 0.0f : std::clamp(u, 0.0f, 1.0f));
}

float filter_plot_level(float magnitude, float passes) {
  // The floor of -120 dB keeps the log of a zero magnitude finite.
  const float m = magnitude > 1e-6f ? magnitude : 1e-6f;
  // Each pass multiplies the dB. Example: a magnitude of 0.5 (-6.02 dB) over 3 passes gives (6 +
  // 18.06) / 42 = 0.573.
  const float level = (6.0f - passes * 20.0f * std::log10(m)) / 42.0f;
  return std::isnan(level) ? 1.0f : std::clamp(level, 0.0f, 1.0f);
}

void draw_freq_grid(toolkit::render::Renderer& r, float x, float width, float top, float height, float label_y,
                    toolkit::Rectangle clip) {
  struct Line {
    float hz;
    const char* label;
  };
  for (const Line& line : {Line{100, "100"}, Line{1000, "1k"}, Line{10000, "10k"}}) {
    const float gx = x + freq_to_unit(line.hz) * width;
    fill_vline(r, SURFACE, gx, top, height);
    draw_label(r, line.label, GEIST_MONO, toolkit::HAlign::Center, MID, DISPLAY_LABEL_SIZE, gx, label_y, clip);
  }
}

}  // namespace palewick::widgets
