#include "palewick/widgets/chorus_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fernhook/effects/chorus.h"
#include "fernhook/effects/lfo.h"
#include "fernhook/effects/response.h"
#include "palewick/canvas.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"
#include "palewick/widgets/display_text.h"

namespace palewick::widgets {
namespace {

namespace fx = fernhook::effects;

constexpr float kScaleMs = 40;       // the top of the delay scale
constexpr float kHistoryS = 3;       // the span of the time axis
constexpr float kTraceStep = 3;      // px between trace points
constexpr float kTraceWidth = 1.8f;
constexpr float kHeadRadius = 3.5f;  // the dot at "now"
constexpr int kTonePoints = 118;

float ms_of_samples(float samples) { return samples * 1000.0f / DISPLAY_RATE; }

float lfo_value(bool triangle, float turns) {
  return triangle ? fx::lfo_triangle(turns) : fx::lfo_sine(turns);
}

}  // namespace

ChorusLayout chorus_layout(toolkit::Rectangle bounds) {
  const toolkit::Rectangle inner = display_plot_area(bounds);
  // A display too small for the margins keeps its 1 x 1 plot inside the inner box.
  const float left = std::min(30.0f, std::max(inner.width - 1, 0.0f));
  const float top = std::min(14.0f, std::max(inner.height - 1, 0.0f));
  return {inner, {inner.x + left, inner.y + top, std::max(inner.width - 34, 1.0f), std::max(inner.height - 22, 1.0f)}};
}

float chorus_delay_y(toolkit::Rectangle plot, float delay_ms) {
  return plot.y + plot.height * (1.0f - delay_ms / kScaleMs);
}

unsigned chorus_voices_drawn(std::uint8_t voices) { return voices == 0 ? 1u : std::min<unsigned>(voices, 4u); }

ChorusSweepMs chorus_sweep_ms(float delay_ms, float depth_ms) {
  const fx::ChorusSweep s = fx::chorus_sweep(delay_ms, depth_ms, DISPLAY_RATE);
  return {ms_of_samples(s.depth), ms_of_samples(s.drift_room)};
}

float chorus_drift_band_ms(const ChorusView& view) {
  if (!(view.drift > 0)) return 0;
  return std::min(fx::kChorusDriftMs * view.drift, chorus_sweep_ms(view.delay_ms, view.depth_ms).drift_room);
}

Color chorus_voice_colour(const ChorusView& view, unsigned index) {
  const float pan = fx::voice_pan(std::uint8_t(chorus_voices_drawn(view.voices)), index, view.spread);
  return lerp_color(view.left_colour, view.right_colour, (pan + 1.0f) / 2.0f);
}

std::vector<toolkit::Point> chorus_voice_trace(const ChorusView& view, unsigned index, double elapsed_s,
                                               toolkit::Rectangle plot) {
  std::vector<toolkit::Point> points;
  if (!std::isfinite(plot.width)) return points;
  const float depth = chorus_sweep_ms(view.delay_ms, view.depth_ms).depth;
  const int steps = int(std::floor(plot.width)) / int(kTraceStep);
  points.reserve(std::size_t(steps + 1));
  const double offset = double(index) * double(view.phase);
  double previous_turns = 0;
  for (int k = 0; k <= steps; ++k) {
    const float x = kTraceStep * float(k);
    const double t = elapsed_s - double(kHistoryS * (1.0f - x / plot.width));
    const double turns = t * double(view.rate_hz) + offset;
    // The triangle's corners between this point and the one before, where
    // they are, so its tips reach the top and the bottom of the sweep.
    if (view.triangle && k > 0 && turns > previous_turns && turns - previous_turns < 4) {
      for (double corner = std::floor(previous_turns * 2 - 0.5) / 2 + 0.25; corner < turns; corner += 0.5) {
        if (corner <= previous_turns) continue;
        const float share = float((corner - previous_turns) / (turns - previous_turns));
        const float v = fx::lfo_triangle(float(corner - std::floor(corner)));
        points.push_back({plot.x + x - kTraceStep * (1 - share), chorus_delay_y(plot, view.delay_ms + depth * v)});
      }
    }
    previous_turns = turns;
    const float v = lfo_value(view.triangle, lfo_turns(t, view.rate_hz, float(offset)));
    points.push_back({plot.x + x, chorus_delay_y(plot, view.delay_ms + depth * v)});
  }
  return points;
}

toolkit::Rectangle chorus_tone_box(toolkit::Rectangle plot) { return {plot.right() - 138, plot.y + 6, 130, 50}; }

std::vector<toolkit::Point> chorus_tone_points(toolkit::Rectangle box, float tone_hz) {
  std::vector<toolkit::Point> points;
  points.reserve(kTonePoints);
  for (int i = 0; i < kTonePoints; ++i) {
    const float hz = 100.0f * std::pow(200.0f, float(i) / float(kTonePoints));
    const float m = fx::one_pole_magnitude(tone_hz, hz, DISPLAY_RATE);
    const float drop = std::clamp(-20.0f * std::log10(std::max(m, 1e-6f)) / 24.0f, 0.0f, 1.0f);
    points.push_back({box.x + 6 + float(i), box.y + 8 + drop * 28});
  }
  return points;
}

void ChorusView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                      const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const ChorusViewState& s = tree.state_as<ChorusViewState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const ChorusLayout l = chorus_layout(bounds);
  const toolkit::Rectangle& plot = l.plot;
  const unsigned n = chorus_voices_drawn(voices);
  paint_screen(r, bounds);
  r.start_layer(bounds);  // nothing the display draws leaves it

  // What does not move, recorded with the inner box's corner at the origin:
  // the grid under the traces, the legend and the inset over them.
  const ChorusFrameKey key{plot.size(), delay_ms, depth_ms, drift, tone_hz, n, left_colour};
  const toolkit::Vector origin{l.inner.x, l.inner.y};
  const toolkit::Rectangle p = plot.translated({-l.inner.x, -l.inner.y});
  const toolkit::Rectangle clip = display_text_clip(bounds, viewport).translated({-l.inner.x, -l.inner.y});
  s.grid.draw(r, origin, key, [&](toolkit::render::Renderer& local) {
    for (int d = 0; d <= int(kScaleMs); d += 10) {
      const float y = chorus_delay_y(p, float(d));
      fill_hline(local, SURFACE, p.x, y, p.width);
      draw_display_text(local, std::to_string(d), toolkit::HAlign::Right, MID, p.x - 6, y, clip);
    }
    draw_display_text(local, "delay (ms)", toolkit::HAlign::Left, TEXT_MUTED, 0, 4, clip);
    draw_display_text(local, "now", toolkit::HAlign::Right, TEXT_MUTED, p.right(), p.bottom() + 4, clip);
    if (const float band = chorus_drift_band_ms(*this); band > 0) {
      const float top = chorus_delay_y(p, delay_ms + band);
      fill_rect(local, {p.x, top, p.width, chorus_delay_y(p, delay_ms - band) - top}, TEXT_DIM.with_alpha(0.1f));
    }
    fill_hline(local, TRACK, p.x, chorus_delay_y(p, delay_ms), p.width);
  });

  const double t = s.start.elapsed_s(clock_());
  for (unsigned i = 0; i < n; ++i) {
    const std::vector<toolkit::Point> trace = chorus_voice_trace(*this, i, t, plot);
    if (trace.empty()) continue;
    const Color colour = chorus_voice_colour(*this, i);
    const toolkit::Point head = trace.back();
    stroke_curve(r, trace, colour, kTraceWidth);
    fill_disc(r, colour, head.x, head.y, kHeadRadius);
  }

  s.legend.draw(r, origin, key, [&](toolkit::render::Renderer& local) {
    draw_display_legend(local, std::to_string(n) + (n == 1 ? " voice" : " voices"), toolkit::HAlign::Left, TEXT_DIM,
                        p.x + 8, p.y + 8, clip);
    if (tone_hz < 20000) {
      const toolkit::Rectangle box = chorus_tone_box(p);
      fill_rounded(local, box, WELL.with_alpha(0.9f), 4);
      stroke_curve(local, chorus_tone_points(box, tone_hz), left_colour, 1.5f);
      draw_display_text(local, "wet tone", toolkit::HAlign::Left, TEXT_MUTED, box.x + 6, box.y + 42, clip);
    }
  });
  r.end_layer();
}

}  // namespace palewick::widgets
