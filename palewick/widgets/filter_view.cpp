/*
 * Builds the Filter display's geometry and drawing. filter_level maps a magnitude to a fraction of
 * the plot's height. filter_magnitude_at asks fernhook for the response at DISPLAY_RATE.
 * filter_curve and filter_handle turn that response into points. draw paints a 0 dB line, a cutoff
 * line, the cached curve and the single handle. update drags that handle. On a press it stores the
 * cursor's y and the resonance, and filter_resonance_at measures later vertical travel from those
 * anchors.
 */
#include "palewick/widgets/filter_view.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/filter.h"
#include "fernhook/effects/response.h"
#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"

namespace palewick::widgets {
namespace {

constexpr float kResonanceTravel = 160;  // px of vertical drag for the whole resonance range
constexpr float kCurveWidth = 1.75f;
constexpr float kTintAlpha = 0.12f;
// How far inside the plot's top and bottom edges the handle stops: there its
// lit ring (11 px, and the 1.5 px stroke the ring's frame is grown by) still
// lies inside the display, whose edges are 8 px outside the plot.
constexpr float kHandleInset = 4.5f;

}  // namespace

float filter_level(float magnitude) {
  // A NaN fails the comparison, so it too becomes 1e-9.
  const float m = magnitude > 1e-9f ? magnitude : 1e-9f;
  // Magnitude 1 gives 12/60 = 0.2, 0.1 (-20 dB) gives 32/60 ≈ 0.53, and 10 (+20 dB) gives -8/60,
  // above the top.
  return (12.0f - 20.0f * std::log10(m)) / 60.0f;
}

float filter_magnitude_at(std::uint8_t mode, float cutoff_hz, float resonance, float hz) {
  return fernhook::effects::filter_response_magnitude(fernhook::effects::filter_mode_of(mode), cutoff_hz, resonance,
                                                      hz, DISPLAY_RATE);
}

std::vector<toolkit::Point> filter_curve(toolkit::Rectangle plot, std::uint8_t mode, float cutoff_hz,
                                         float resonance) {
  std::vector<toolkit::Point> points;
  // A non-finite width would make the column count undefined, so it returns nothing.
  if (!std::isfinite(plot.width)) return points;
  const int columns = int(std::floor(plot.width));
  points.reserve(std::size_t(std::max(columns, 0)));
  for (int i = 0; i < columns; ++i) {
    const float level = filter_level(filter_magnitude_at(mode, cutoff_hz, resonance, unit_to_freq(float(i) / plot.width)));
    // filter_level is unclamped, so the curve is clamped here; the handle uses its own limits.
    points.push_back({plot.x + float(i), plot.y + std::clamp(level, 0.0f, 1.0f) * plot.height});
  }
  return points;
}

toolkit::Point filter_handle(toolkit::Rectangle plot, std::uint8_t mode, float cutoff_hz, float resonance) {
  // The response is taken at the cutoff itself, unclamped, before the insets below apply.
  const float y = plot.y + filter_level(filter_magnitude_at(mode, cutoff_hz, resonance, cutoff_hz)) * plot.height;
  const float top = plot.y + kHandleInset, bottom = plot.bottom() - kHandleInset;
  return {plot.x + freq_to_unit(cutoff_hz) * plot.width,
          top <= bottom ? std::clamp(y, top, bottom) : plot.center().y};
}

float filter_resonance_at(float anchor_y, float anchor_resonance, float y) {
  // Anchor y 200, anchor resonance 0.25 and cursor y 120 give 80/160 + 0.25 = 0.75.
  const float r = (anchor_y - y) / kResonanceTravel + anchor_resonance;
  // A NaN would survive std::clamp, so it keeps the anchor value instead.
  return std::isnan(r) ? anchor_resonance : std::clamp(r, 0.0f, 1.0f);
}

void FilterView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                      const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle&) const {
  const FilterViewState& s = tree.state_as<FilterViewState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = display_plot_area(bounds);
  paint_screen(r, bounds);
  r.with_layer(bounds, [&] {
    // This is the 0 dB line, at filter_level(1) = 0.2 of the height.
    fill_hline(r, SURFACE, plot.x, plot.y + filter_level(1.0f) * plot.height, plot.width);
    fill_vline(r, LINE, plot.x + freq_to_unit(cutoff_hz) * plot.width, plot.y, plot.height);
    // Only the plot's size enters the key, because the curve is recorded at the origin.
    const FilterCurveKey key{mode, cutoff_hz, resonance, plot.size()};
    s.curve.draw(r, {plot.x, plot.y}, key, [&](toolkit::render::Renderer& local) {
      const toolkit::Rectangle at_origin{0, 0, plot.width, plot.height};
      // The tint fills down to the plot's bottom, not to a 0 dB line.
      draw_moving_curve(local, filter_curve(at_origin, mode, cutoff_hz, resonance), plot.height,
                        accent_.with_alpha(kTintAlpha), accent_, kCurveWidth);
    });
    draw_handle(r, filter_handle(plot, mode, cutoff_hz, resonance), accent_, handle_active(s.drag, 0));
  });
}

void FilterView::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                        toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  FilterViewState& s = tree.state_as<FilterViewState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = display_plot_area(bounds);
  // This is computed exactly as in draw, so the press hits the drawn handle.
  const toolkit::Point handle = filter_handle(plot, mode, cutoff_hz, resonance);
  const auto result = update_handles(
      s.drag, event, cursor, bounds, {&handle, 1}, shell,
      [&](std::size_t) { return GestureParams{cutoff_param_, resonance_param_}; },
      [&](std::size_t, toolkit::Point p, std::vector<ParamEdit>& out) {
        set_param_normalized(out, *cutoff_param_, cutoff_param_->preview_normalized(freq_at(plot, p.x)));
        // Resonance is written as a normalized value directly, relative to the press anchors
        // rather than to the cursor's absolute y.
        set_param_normalized(out, *resonance_param_, filter_resonance_at(s.anchor_y, s.anchor_resonance, p.y));
      });
  if (result && result->kind == HandleEvent::Kind::Pressed) {
    // The press stores the cursor's y and the unmodulated resonance, so the drag starts from the
    // parameter's own value, not the modulated one that is drawn.
    s.anchor_y = cursor.position()->y;
    s.anchor_resonance = resonance_param_->unmodulated_normalized_value();
  }
}

}  // namespace palewick::widgets
