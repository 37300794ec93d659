/*
 * Turns the Delay view's values into geometry and paints it. A layout splits the plot into the
 * taps area above and the loop plot below, and each draw rebuilds it from the bounds and the span.
 * The taps with their grid and the loop plot are recorded, keyed by what they are drawn from, and
 * replayed while those stay equal. The handles are drawn fresh each time. handle_kinds gives the
 * one index order that handles, handle_params and the drag in update all share, so a change there
 * moves all three together.
 */
#include "palewick/widgets/delay_taps.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/response.h"
#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"

namespace palewick::widgets {
namespace {

constexpr Color BLUE = Color::from_hex(0x6A9DEA);  // the darkened repeats, the three-pass curve
// The scale echo_level maps onto the taps' height: 0 dB reaches full height, -48 dB and below
// reach nothing.
constexpr float kLevelRangeDb = 48;
constexpr float kTapReach = 0.9f;                   // a repeat at 0 dB rises to 0.9 of the taps' height
// Keeps the drawn repeats decaying. Even at this cap, 0.99^63 is still about -5.5 dB, so at high
// feedback it is the repeat limit below that ends the row.
constexpr float kMaxFeedback = 0.99f;
constexpr int kMaxRepeats = 63;

fernhook::effects::CutCoefs coefs(float low_cut_hz, float high_cut_hz) {
  return fernhook::effects::cut_coefs(low_cut_hz, high_cut_hz, DISPLAY_RATE);
}

float tap_height(const DelayTapsLayout& l, float level) { return std::max(l.taps_height * level * kTapReach, 1.0f); }

// A tap: a rounded bar from the baseline with a dot on top.
void draw_tap(toolkit::render::Renderer& r, float x, float baseline, float height, Color colour) {
  // A bar 3 px wide centred on x, rounded at radius 1.5, with a dot of radius 3 on its top.
  fill_rounded(r, {x - 1.5f, baseline - height, 3, height}, colour, 1.5f);
  fill_disc(r, colour, x, baseline - height, 3);
}

}  // namespace

// Example: a plot 200 high gives taps 116 high, so the loop starts 148 down, 32 px below the
// baseline to leave room for its labels. Its height is 200 - 148 - 4 = 48. The loop is kept at
// least 1 px high when the plot is too short.
DelayTapsLayout delay_taps_layout(toolkit::Rectangle bounds, float span_s) {
  DelayTapsLayout l;
  l.plot = display_plot_area(bounds);
  l.taps_height = std::round(0.58f * l.plot.height);
  l.baseline = l.plot.y + l.taps_height;
  const float loop_top = l.baseline + 32;
  l.loop = {l.plot.x, loop_top, l.plot.width, std::max(l.plot.bottom() - loop_top - 4, 1.0f)};
  l.span_s = span_s;
  return l;
}

// Example for a synced time: 0.5 s gives 3.25 s, 2 s gives 13 s held to 8 s, and 0.05 s gives
// 0.325 s raised to 0.6 s.
float delay_span_s(const std::optional<DelayEchoParams>& echo, float time_s) {
  if (echo) {
    const float longest = snapped_plain(*echo->time, 1.0f);
    return longest > 0.6f ? longest : 0.6f;
  }
  const float t = std::max(time_s, 0.001f);
  return std::min(std::max(6.5f * t, 0.6f), 8.0f);
}

float echo_level(float gain) {
  // The negated test also catches negative and NaN gains.
  if (!(gain > 0)) return 0;
  // Example: a gain of 0.5 is -6.02 dB, which gives 1 - 6.02/48 = 0.875.
  return std::clamp(1 + 20 * std::log10(gain) / kLevelRangeDb, 0.0f, 1.0f);
}

float loop_darkness(float low_cut_hz, float high_cut_hz) {
  // The band's width in decades over three, with the low cut floored at 20 Hz. Example: 100 Hz to
  // 10 kHz gives 2/3, so narrow is 1/3 and the darkness is about 0.287. A high cut at or below the
  // low one, or a log of NaN, counts as fully narrow: 0.62.
  const float width = std::log(high_cut_hz / std::max(low_cut_hz, 20.0f)) / std::log(1000.0f);
  const float narrow = std::isnan(width) ? 1.0f : std::clamp(1 - width, 0.0f, 1.0f);
  return 0.12f + 0.5f * narrow;
}

std::vector<DelayRepeat> delay_repeats(const DelayTapsLayout& l, float time_s, float feedback, Color accent,
                                       float darkness) {
  std::vector<DelayRepeat> repeats;
  const float t = std::max(time_s, 0.001f);
  const float fb = std::min(kMaxFeedback, std::max(0.0f, feedback));  // NaN -> 0
  float a = 1;
  // Repeat j has gain fb^j and sits j delay times to the right. The first repeat that is silent,
  // past the plot's right edge or at -48 dB ends the row. Example: at feedback 0.5, 0.5^8 is -48.2
  // dB, so at most 7 repeats show.
  for (int j = 1; j <= kMaxRepeats; ++j) {
    a *= fb;
    const float x = l.plot.x + t * float(j) / l.span_s * l.plot.width;
    const float level = echo_level(a);
    if (!(a > 0) || x > l.plot.right() || level <= 0) break;
    // The shade moves 0.4 × darkness further towards blue per pass. The alpha, set below, runs
    // from 0.35 for a faint repeat to 1 at 0 dB.
    const float s = std::clamp(0.4f * float(j) * darkness, 0.0f, 1.0f);
    const Color shade{accent.r + (BLUE.r - accent.r) * s, accent.g + (BLUE.g - accent.g) * s,
                      accent.b + (BLUE.b - accent.b) * s, 0.35f + 0.65f * level};
    repeats.push_back({{x, l.baseline - tap_height(l, level)}, level, shade});
  }
  return repeats;
}

std::vector<toolkit::Point> loop_curve(const DelayTapsLayout& l, float low_cut_hz, float high_cut_hz, int passes) {
  std::vector<toolkit::Point> points;
  // A width of less than one pixel floors to no columns and returns nothing, as a non-finite width
  // does.
  if (!std::isfinite(l.loop.width)) return points;
  const fernhook::effects::CutCoefs c = coefs(low_cut_hz, high_cut_hz);
  const int columns = int(std::floor(l.loop.width));
  points.reserve(std::size_t(std::max(columns, 0)));
  for (int i = 0; i < columns; ++i) {
    // Columns run from the left edge up to, but not reaching, the right one, on the same log axis
    // as the grid.
    const float hz = unit_to_freq(std::clamp(float(i) / l.loop.width, 0.0f, 1.0f));
    const float m = fernhook::effects::cut_magnitude(c, hz, DISPLAY_RATE);
    points.push_back({l.loop.x + float(i), l.loop.y + filter_plot_level(m, float(passes)) * l.loop.height});
  }
  return points;
}

toolkit::Point echo_point(const DelayTapsLayout& l, float time_s, float feedback) {
  const float t = std::max(time_s, 0.001f);
  const float fb = std::min(kMaxFeedback, std::max(0.0f, feedback));
  // The first repeat's gain is the feedback itself, so the point sits on its top, as delay_repeats
  // draws it.
  const float e = fb > 0 ? echo_level(fb) : 0.0f;
  return {l.plot.x + t / l.span_s * l.plot.width, l.baseline - tap_height(l, e)};
}

toolkit::Point loop_point(const DelayTapsLayout& l, float cut_hz, float low_cut_hz, float high_cut_hz) {
  // The y is the same one-pass magnitude the curve is drawn from, so the point lies on the curve
  // at its cut.
  const float m = fernhook::effects::cut_magnitude(coefs(low_cut_hz, high_cut_hz), cut_hz, DISPLAY_RATE);
  return {l.loop.x + freq_to_unit(cut_hz) * l.loop.width, l.loop.y + filter_plot_level(m) * l.loop.height};
}

float echo_time_at(const DelayTapsLayout& l, float x) {
  const float t = (x - l.plot.x) / l.plot.width * l.span_s;
  // Inverse of echo_point's x. Positions left of the plot, and NaN, fail the test and give 0.
  return t > 0 ? t : 0.0f;  // NaN -> 0
}

float echo_feedback_at(const DelayTapsLayout& l, float y) {
  // Inverse of the tap height, without its 1 px floor. Example: a level of 0.875 gives 10^(-0.125
  // × 48 / 20) = 10^(-0.3), about 0.5, which is the feedback that drew it.
  const float reach = (l.baseline - y) / (kTapReach * l.taps_height);
  const float level = std::isnan(reach) ? 0.0f : std::clamp(reach, 0.0f, 1.0f);
  return std::pow(10.0f, (level - 1) * kLevelRangeDb / 20);
}

std::vector<DelayTapsView::Handle> DelayTapsView::handle_kinds() const {
  // With the echo handle, the cut handles take indices 1 and 2; without it, 0 and 1.
  if (echo_params) return {Handle::Echo, Handle::LowCut, Handle::HighCut};
  return {Handle::LowCut, Handle::HighCut};
}

std::vector<toolkit::Point> DelayTapsView::handles(const DelayTapsLayout& l) const {
  std::vector<toolkit::Point> points;
  const float lc = low_cut_hz(), hc = high_cut_hz();
  // Both cut points use the same pair of cuts, so each sits on the one curve both cuts shape.
  for (const Handle h : handle_kinds()) {
    switch (h) {
      case Handle::Echo: points.push_back(echo_point(l, time_s, feedback)); break;
      case Handle::LowCut: points.push_back(loop_point(l, lc, lc, hc)); break;
      case Handle::HighCut: points.push_back(loop_point(l, hc, lc, hc)); break;
    }
  }
  return points;
}

GestureParams DelayTapsView::handle_params(std::size_t i) const {
  const std::vector<Handle> kinds = handle_kinds();
  if (i >= kinds.size()) return {};
  switch (kinds[i]) {
    // The echo handle moves two parameters in one gesture.
    case Handle::Echo: return {echo_params->time, echo_params->feedback};
    case Handle::LowCut: return {low_cut_param_};
    case Handle::HighCut: return {high_cut_param_};
  }
  return {};
}

float DelayTapsView::low_cut_hz() const { return low_cut_param_->plain_value(); }
float DelayTapsView::high_cut_hz() const { return high_cut_param_->plain_value(); }

DelayTapsLayout DelayTapsView::layout_for(toolkit::Rectangle bounds) const {
  // The span depends on echo_params and time_s, so the same bounds lay out differently for a free
  // time and a synced one.
  return delay_taps_layout(bounds, delay_span_s(echo_params, time_s));
}

void DelayTapsView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                         const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle&) const {
  const DelayTapsState& s = tree.state_as<DelayTapsState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const DelayTapsLayout l = layout_for(bounds);
  const float lc = low_cut_hz(), hc = high_cut_hz();
  // The cuts are in the taps' key because the repeats' shade comes from loop_darkness. The key
  // holds the size but not the position, so moving the display replays the recording without
  // redrawing it.
  const DelayTapsKey key{time_s, feedback, lc, hc, l.span_s, bounds.size()};
  paint_screen(r, bounds);
  r.start_layer(bounds);
  // Both recorded with the display's corner at the origin; their keys hold no
  // viewport, so labels stop at the display's edges.
  const toolkit::Rectangle here{0, 0, bounds.width, bounds.height};
  s.taps.draw(r, {bounds.x, bounds.y}, key, [&](toolkit::render::Renderer& local) {
    const DelayTapsLayout m = layout_for(here);
    const toolkit::Rectangle& p = m.plot;
    // Grid lines every 0.25 s strictly inside the span; whole seconds get the brighter LINE
    // colour. Example: a 0.6 s span has lines at 0.25 and 0.5 only.
    for (float g = 0.25f; g < m.span_s; g += 0.25f) {
      const float whole = g - std::floor(g);
      fill_vline(local, whole < 0.001f || whole > 0.999f ? LINE : SURFACE, p.x + g / m.span_s * p.width, p.y,
                 m.taps_height);
    }
    fill_rect(local, {p.x, m.baseline - 1, p.width, 1}, LINE);
    // The dry tap sits at time 0, at full reach.
    draw_tap(local, p.x, m.baseline, std::max(kTapReach * m.taps_height, 1.0f), TEXT_DIM);
    const std::vector<DelayRepeat> repeats = delay_repeats(m, time_s, feedback, accent_, loop_darkness(lc, hc));
    std::vector<toolkit::Point> envelope;
    for (const DelayRepeat& rep : repeats) {
      draw_tap(local, rep.top.x, m.baseline, m.baseline - rep.top.y, rep.colour);
      envelope.push_back(rep.top);
    }
    // A polyline through the repeat tops, drawn only when there are at least two of them.
    if (envelope.size() >= 2) stroke_polyline(local, std::move(envelope), accent_.with_alpha(0.5f), 1);
  });
  // Keyed by the cuts and the size alone, so a moving time or feedback replays the loop plot as it
  // was recorded.
  s.loop.draw(r, {bounds.x, bounds.y}, DelayLoopKey{lc, hc, bounds.size()}, [&](toolkit::render::Renderer& local) {
    const DelayTapsLayout m = layout_for(here);
    const toolkit::Rectangle& loop = m.loop;
    const auto label = [&](std::string_view text, toolkit::HAlign align, Color colour, float x, float y) {
      draw_label(local, text, GEIST_MONO, align, colour, DISPLAY_LABEL_SIZE, x, y, here);
    };
    label("Feedback loop filter", toolkit::HAlign::Left, TEXT_MUTED, loop.x, loop.y - 14);
    label("three passes", toolkit::HAlign::Right, BLUE, loop.right(), loop.y - 14);
    // Placed left of "three passes", one label width plus a 12 px gap away.
    label("one pass", toolkit::HAlign::Right, accent_,
          loop.right() - (text_width("three passes", DISPLAY_LABEL_SIZE) + 12), loop.y - 14);
    draw_freq_grid(local, loop.x, loop.width, loop.y, loop.height, loop.bottom() + 8, here);
    // On the +6 .. -36 dB axis, 0 dB sits 6/42 = 1/7 of the way down, so this is the 0 dB line.
    fill_hline(local, LINE, loop.x, loop.y + loop.height / 7, loop.width);
    // Three passes are drawn first, so the one-pass curve lies over it.
    stroke_curve(local, loop_curve(m, lc, hc, 3), BLUE.with_alpha(0.9f), 1.5f);
    stroke_curve(local, loop_curve(m, lc, hc, 1), accent_, 1.75f);
  });
  // Drawn outside the recordings on every draw, because their look depends on the drag state.
  const std::vector<toolkit::Point> points = handles(l);
  for (std::size_t i = 0; i < points.size(); ++i) draw_handle(r, points[i], accent_, handle_active(s.drag, i));
  r.end_layer();
}

void DelayTapsView::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                           toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  DelayTapsState& s = tree.state_as<DelayTapsState>();
  const toolkit::Rectangle bounds = layout.bounds();
  // The layout and points come from the values of this view, so a drag maps the cursor against
  // what is on screen.
  const DelayTapsLayout l = layout_for(bounds);
  const std::vector<toolkit::Point> points = handles(l);
  update_handles(
      s.drag, event, cursor, bounds, points, shell, [&](std::size_t i) { return handle_params(i); },
      [&](std::size_t i, toolkit::Point p, std::vector<ParamEdit>& out) {
        const auto set_plain = [&](const framework::Param& param, float plain) {
          // The plain value the drag asks for becomes a normalized edit through the parameter's
          // own preview_normalized.
          set_param_normalized(out, param, param.preview_normalized(plain));
        };
        const std::vector<Handle> kinds = handle_kinds();
        if (i >= kinds.size()) return;
        switch (kinds[i]) {
          case Handle::Echo:
            set_plain(*echo_params->time, echo_time_at(l, p.x));
            set_plain(*echo_params->feedback, echo_feedback_at(l, p.y));
            break;
          // The cut handles follow only the cursor's x; its y is ignored.
          case Handle::LowCut: set_plain(*low_cut_param_, freq_at(l.loop, p.x)); break;
          case Handle::HighCut: set_plain(*high_cut_param_, freq_at(l.loop, p.x)); break;
        }
      });
}

}  // namespace palewick::widgets
