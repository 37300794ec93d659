#include "palewick/widgets/flanger_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "fernhook/effects/flanger.h"
#include "fernhook/effects/lfo.h"
#include "palewick/canvas.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"
#include "palewick/widgets/display_text.h"

namespace palewick::widgets {
namespace {

namespace fx = fernhook::effects;

constexpr float kTopHz = 10000;   // the right edge of the frequency axis
constexpr float kTopDb = 18;      // the top of the level axis
constexpr float kRangeDb = 54;    // from the top to the bottom: -36 dB

float lfo_value(bool triangle, float turns) {
  return triangle ? fx::lfo_triangle(turns) : fx::lfo_sine(turns);
}

float level_y(toolkit::Rectangle plot, float db) { return plot.y + plot.height * (kTopDb - db) / kRangeDb; }

// The box a stroke `width` wide through `points` keeps within.
toolkit::Rectangle stroke_box(const std::vector<toolkit::Point>& points, float width) {
  float y0 = points.front().y, y1 = y0;
  for (const toolkit::Point& p : points) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  return {points.front().x - width, y0 - width, points.back().x - points.front().x + 2 * width, y1 - y0 + 2 * width};
}

// The ends of the sweep, TRACK 1 px wide, each in the pieces
// stroke_graph_curve draws it in, the two pieces over the same columns in
// one drawing: the back end keeps half as many pictures, and draws half as
// many afresh while a knob moves the ends.
void stroke_sweep_ends(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& low,
                       const std::vector<toolkit::Point>& high) {
  constexpr float kWidth = 1;
  const std::vector<std::vector<toolkit::Point>> lows = curve_pieces(low), highs = curve_pieces(high);
  for (std::size_t i = 0; i < lows.size() && i < highs.size(); ++i) {
    if (lows[i].size() < 2 || highs[i].size() < 2) continue;
    toolkit::geometry::Frame frame(stroke_box(lows[i], kWidth).united(stroke_box(highs[i], kWidth)));
    stroke_graph(frame, lows[i], TRACK, kWidth);
    stroke_graph(frame, highs[i], TRACK, kWidth);
    r.draw_geometry(frame.into_geometry());
  }
}

// Draws what `kept` recorded last while its key is `key` and `same` holds,
// else records `record` into it anew.
template <class Record>
void draw_kept(toolkit::render::Renderer& r, FlangerText& kept, const FlangerTextKey& key, bool same,
               Record&& record) {
  if (same && kept.key == key) return r.draw_fragment(kept.drawing.last());
  kept.key = key;
  r.record(kept.drawing, record);
}

}  // namespace

fx::FlangerComb flanger_comb(const FlangerView& view) { return {view.feedback, view.mix, view.damp_hz}; }

FlangerDelays flanger_delays(const FlangerView& view, double elapsed_s) {
  const float centre = view.delay_ms * DISPLAY_RATE / 1000.0f;
  const float depth = view.depth_ms * DISPLAY_RATE / 1000.0f;
  const float left = lfo_value(view.triangle, lfo_turns(elapsed_s, view.rate_hz, 0));
  const float right = lfo_value(view.triangle, lfo_turns(elapsed_s, view.rate_hz, view.phase));
  return {fx::flanger_tap_delay(centre, depth, left), fx::flanger_tap_delay(centre, depth, right),
          fx::flanger_tap_delay(centre, depth, -1), fx::flanger_tap_delay(centre, depth, 1)};
}

std::vector<toolkit::Point> flanger_curve_points(toolkit::Rectangle plot, const fx::FlangerComb& comb, float delay) {
  std::vector<toolkit::Point> points;
  flanger_curve_points(plot, comb, delay, points);
  return points;
}

void flanger_curve_points(toolkit::Rectangle plot, const fx::FlangerComb& comb, float delay,
                          std::vector<toolkit::Point>& points) {
  points.clear();
  if (!std::isfinite(plot.width)) return;
  const int last = int(std::floor(plot.width));
  points.reserve(std::size_t(last / 2 + 1));
  for (int g = 0; g <= last; g += 2) {
    const float hz = kTopHz * float(g) / plot.width;
    const float u = std::clamp((kTopDb - fx::flanger_comb_db(comb, hz, delay, DISPLAY_RATE)) / kRangeDb, 0.0f, 1.0f);
    points.push_back({plot.x + float(g), plot.y + plot.height * u});
  }
}

std::string flanger_note(float mix, float left_delay) {
  std::string note;
  flanger_note(mix, left_delay, note);
  return note;
}

void flanger_note(float mix, float left_delay, std::string& note) {
  note.clear();
  if (!(mix > 0.001f)) {
    note = "mix 0: dry, no comb";
    return;
  }
  fmt::format_to(std::back_inserter(note), "notches every {:.0f} Hz", DISPLAY_RATE / (left_delay + 1.0f));
}

void FlangerView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                       const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const FlangerViewState& s = tree.state_as<FlangerViewState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = flanger_layout(bounds).plot;
  const fx::FlangerComb comb = flanger_comb(*this);
  const FlangerDelays d = flanger_delays(*this, s.start.elapsed_s(now()));
  r.mark_live();  // it moves with the clock
  paint_screen(r, bounds);
  r.start_layer(bounds);  // nothing the display draws leaves it

  // The grid and the ends of the sweep, recorded with the plot's corner at the origin.
  const FlangerFrameKey key{plot.size(), comb, d.low, d.high};
  s.frame.draw(r, {plot.x, plot.y}, key, [&](toolkit::render::Renderer& local) {
    const toolkit::Rectangle p{0, 0, plot.width, plot.height};
    const toolkit::Rectangle clip = display_text_clip(bounds, viewport).translated({-plot.x, -plot.y});
    for (int k = 0; k <= 5; ++k) {
      const float x = p.width * float(k) / 5;
      fill_vline(local, SURFACE, x, 0, p.height);
      draw_display_text(local, k == 0 ? std::string("0") : std::to_string(2 * k) + "k", toolkit::HAlign::Center, MID, x,
            p.height + 10, clip);
    }
    for (const int db : {18, 0, -18, -36}) {
      fill_hline(local, db == 0 ? LINE : SURFACE, 0, level_y(p, float(db)), p.width);
      draw_display_text(local, std::to_string(db), toolkit::HAlign::Right, MID, -6, level_y(p, float(db)), clip);
    }
    stroke_sweep_ends(local, flanger_curve_points(p, comb, d.low), flanger_curve_points(p, comb, d.high));
  });

  // The right curve a little dimmer, as the screen would show it at 0.85
  // alpha, mixed opaque; then the left curve over its tint, as columns, one
  // per point. All three move every frame and go as one drawing.
  flanger_curve_points(plot, comb, d.left, s.left);
  flanger_curve_points(plot, comb, d.right, s.right);
  toolkit::geometry::Frame moving = s.moving.begin(plot.expanded(2));
  stroke_graph(moving, s.right, lerp_color(WELL, right_colour, 0.85f), 1.2f);
  fill_columns_under(moving, s.left, plot.bottom(), 2, left_colour.with_alpha(0.12f));
  stroke_graph(moving, s.left, left_colour, 1.8f);
  r.draw_geometry(moving.into_geometry());

  // The legend on the left, the note on the right; where the two do not fit
  // side by side, the note goes a line lower. Each is recorded again only
  // when it changes.
  const toolkit::Rectangle clip = display_text_clip(bounds, viewport);
  constexpr std::string_view legend = "left orange, right cyan";
  draw_kept(r, s.legend, FlangerTextKey{plot, clip, false}, true, [&](toolkit::render::Renderer& local) {
    draw_display_legend(local, legend, toolkit::HAlign::Left, TEXT_DIM, plot.x + 8, plot.y + 8, clip);
  });
  flanger_note(mix, d.left, s.note_now);
  const bool side_by_side = display_text_width(legend) + display_text_width(s.note_now) + 28 <= plot.width;
  draw_kept(r, s.note, FlangerTextKey{plot, clip, side_by_side}, s.note.text == s.note_now,
            [&](toolkit::render::Renderer& local) {
              s.note.text = s.note_now;
              draw_display_legend(local, s.note.text, toolkit::HAlign::Right, TEXT_DIM, plot.right() - 4,
                                  plot.y + (side_by_side ? 8 : 22), clip);
            });
  r.end_layer();
}

}  // namespace palewick::widgets
