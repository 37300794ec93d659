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

namespace {

// A trace's points are taken at whole multiples of one step's time (3 px of
// the 3 s axis) since the animation began, not at fixed places on the
// screen: from frame to frame the points keep their delays and only move
// left, and a run of them in its own coordinates is the same drawing every
// frame, which is kept and which the back end keeps rasterised.
constexpr long kPieceSteps = 16;  // trace steps in one piece

struct TraceGrid {
  double step_s = 0;   // time between two points
  long first = 0;      // the step at or just before the plot's left edge
  long last = 0;       // the step at or just before now
};

TraceGrid trace_grid(double elapsed_s, float plot_width) {
  TraceGrid g;
  g.step_s = double(kHistoryS) * double(kTraceStep) / double(plot_width);
  g.first = long(std::floor((elapsed_s - double(kHistoryS)) / g.step_s));
  g.last = long(std::floor(elapsed_s / g.step_s));
  return g;
}

// The trace from time `from_s` to `to_s` (a step or less apart, or whole
// steps from a step), its x counted from the point at `origin_s`: a point at
// each end and, on the triangle, at each corner between them.
class TraceWriter {
 public:
  TraceWriter(const ChorusView& view, unsigned index, toolkit::Rectangle plot, double step_s)
      : view_(view),
        plot_(plot),
        step_s_(step_s),
        depth_(chorus_sweep_ms(view.delay_ms, view.depth_ms).depth),
        offset_(double(index) * double(view.phase)) {}

  // The height of the trace at time t.
  float y_at(double t) const {
    const float v = lfo_value(view_.triangle, lfo_turns(t, view_.rate_hz, float(offset_)));
    return chorus_delay_y(plot_, view_.delay_ms + depth_ * v);
  }
  void point(std::vector<toolkit::Point>& out, double t, double origin_s) const {
    out.push_back({x_of(t, origin_s), y_at(t)});
  }
  // The triangle's corners strictly between from_s and to_s, where they are,
  // so its tips reach the ends of the sweep.
  void corners(std::vector<toolkit::Point>& out, double from_s, double to_s, double origin_s) const {
    if (!view_.triangle) return;
    const double a = from_s * double(view_.rate_hz) + offset_, b = to_s * double(view_.rate_hz) + offset_;
    if (!(b > a) || b - a > 4) return;
    for (double corner = std::floor(a * 2 - 0.5) / 2 + 0.25; corner < b; corner += 0.5) {
      if (corner <= a) continue;
      const double t = (corner - offset_) / double(view_.rate_hz);
      const float v = fx::lfo_triangle(float(corner - std::floor(corner)));
      out.push_back({x_of(t, origin_s), chorus_delay_y(plot_, view_.delay_ms + depth_ * v)});
    }
  }
  // Steps a .. b (inclusive) with the corners between them.
  void steps(std::vector<toolkit::Point>& out, long a, long b, double origin_s) const {
    for (long j = a; j <= b; ++j) {
      if (j > a) corners(out, double(j - 1) * step_s_, double(j) * step_s_, origin_s);
      point(out, double(j) * step_s_, origin_s);
    }
  }

 private:
  float x_of(double t, double origin_s) const { return float((t - origin_s) / step_s_) * kTraceStep; }

  const ChorusView& view_;
  toolkit::Rectangle plot_;
  double step_s_;
  float depth_;
  double offset_;
};

// Where the point of time t sits across the plot at `elapsed_s`: the right
// edge now, the left edge three seconds ago.
float trace_x(toolkit::Rectangle plot, double t, double elapsed_s) {
  return plot.right() - float((elapsed_s - t) / double(kHistoryS)) * plot.width;
}

// The first `n` voices' traces through `points`, each voice's a graph, in a
// frame of `pool` over the box they lie in.
toolkit::geometry::Geometry trace_graphs(toolkit::geometry::FramePool& pool, const ChorusView& view,
                                         const std::array<std::vector<toolkit::Point>, 4>& points, unsigned n) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (unsigned i = 0; i < n; ++i) {
    for (const toolkit::Point& p : points[i]) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  toolkit::geometry::Frame frame =
      pool.begin({x0 - kTraceWidth, y0 - kTraceWidth, x1 - x0 + 2 * kTraceWidth, y1 - y0 + 2 * kTraceWidth});
  for (unsigned i = 0; i < n; ++i) stroke_graph(frame, points[i], chorus_voice_colour(view, i), kTraceWidth);
  return frame.into_geometry();
}

// The finished piece from step `start` on, kept in `s` (in order) once `make` has made it.
template <class Make>
const toolkit::geometry::Geometry& kept_piece(const ChorusViewState& s, long start, Make&& make) {
  auto at = std::find_if(s.pieces.begin(), s.pieces.end(), [&](const ChorusTracePiece& p) { return p.start >= start; });
  if (at == s.pieces.end() || at->start != start) at = s.pieces.insert(at, {start, make()});
  return at->traces;
}

}  // namespace

std::vector<toolkit::Point> chorus_voice_trace(const ChorusView& view, unsigned index, double elapsed_s,
                                               toolkit::Rectangle plot) {
  std::vector<toolkit::Point> points;
  if (!std::isfinite(plot.width) || !std::isfinite(elapsed_s)) return points;
  const TraceGrid g = trace_grid(elapsed_s, plot.width);
  const TraceWriter w(view, index, plot, g.step_s);
  const double origin_s = double(g.first) * g.step_s;
  w.steps(points, g.first, g.last, origin_s);
  w.corners(points, double(g.last) * g.step_s, elapsed_s, origin_s);
  w.point(points, elapsed_s, origin_s);
  const float shift = trace_x(plot, origin_s, elapsed_s);
  for (toolkit::Point& p : points) p.x += shift;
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
  r.mark_live();  // it moves with the clock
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

  // The traces in pieces of whole steps, each drawn in its own coordinates
  // and moved to where its first step is now, rounded to a whole logical
  // pixel: a kept piece then comes back to the same few fractions of a device
  // pixel (one at zoom 1, four at 1.25), each of which the back end keeps
  // rasterised. The voices of one span of time go together in one drawing of
  // graphs (their x never goes back). The LFO's future is known, so every
  // piece is made whole, the one "now" falls in too, and the plot's right
  // edge hides what lies past now: each piece is made once and kept while it
  // shows, and a frame only moves them. The heads go over the traces where
  // the LFO has each voice now.
  const double t = s.start.elapsed_s(now());
  if (std::isfinite(plot.width)) {
    const TraceGrid g = trace_grid(t, plot.width);
    const ChorusTraceKey trace_key{plot, rate_hz, depth_ms, delay_ms, spread, phase, n, triangle, left_colour,
                                   right_colour};
    if (!s.pieces_key || !(*s.pieces_key == trace_key)) s.pieces.clear(), s.pieces_key = trace_key;
    const long first_piece = (g.first >= 0 ? g.first / kPieceSteps : -((-g.first + kPieceSteps - 1) / kPieceSteps)) *
                             kPieceSteps;
    while (!s.pieces.empty() && s.pieces.front().start < first_piece) s.pieces.erase(s.pieces.begin());
    const auto make_piece = [&](long start) {
      for (unsigned i = 0; i < n; ++i) {
        s.points[i].clear();
        TraceWriter(*this, i, plot, g.step_s).steps(s.points[i], start, start + kPieceSteps, double(start) * g.step_s);
      }
      return trace_graphs(s.piece_frames, *this, s.points, n);
    };
    r.start_layer({plot.x, bounds.y, plot.width, bounds.height});  // the steps before the left edge and after now
    const float x0 = std::round(trace_x(plot, double(first_piece) * g.step_s, t));
    for (long start = first_piece; start <= g.last; start += kPieceSteps) {
      const toolkit::geometry::Geometry& traces = kept_piece(s, start, [&] { return make_piece(start); });
      r.with_translation({x0 + float(start - first_piece) * kTraceStep, 0}, [&] { r.draw_geometry(traces); });
    }
    r.end_layer();
    for (unsigned i = 0; i < n; ++i) {
      const float y = TraceWriter(*this, i, plot, g.step_s).y_at(t);
      fill_disc(r, chorus_voice_colour(*this, i), plot.right(), y, kHeadRadius);
    }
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
