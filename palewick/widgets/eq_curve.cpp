/*
 * Builds the EQ display's geometry and drawing from the EQ's parameters. eq_shown_values gathers
 * the nine plain values, and eq_level maps decibels to a fraction of the plot's height. eq_handles
 * and eq_curve turn those values into points. draw paints the grid, the curve, which it replays
 * from a cached recording, and the handles. update computes the handles from the same values that
 * draw uses, so a press lands on what is shown. update then writes frequency and gain edits
 * through the parameters that eq_handle_params picks.
 */
#include "palewick/widgets/eq_curve.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/response.h"
#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"

namespace palewick::widgets {
namespace {

constexpr float kRangeDb = 48;   // the plot's height: +24 dB at the top to -24 dB at the bottom
constexpr float kCurveWidth = 1.75f;
constexpr float kTintAlpha = 0.12f;

// Holds member pointers into EqParams, so one table serves any EqParams instance; a null gain
// means the handle drags frequency only.
struct Handle {
  const framework::FloatParam fernhook::params::EqParams::* freq;
  const framework::FloatParam fernhook::params::EqParams::* gain;  // none for a cut
};
// Index k selects from this table, from eq_handles' arrays and from eq_bands' result alike, so all
// three must keep the same five-entry order.
constexpr Handle kHandles[EQ_HANDLE_COUNT] = {
    {&fernhook::params::EqParams::lcut, nullptr},
    {&fernhook::params::EqParams::lfreq, &fernhook::params::EqParams::lgain},
    {&fernhook::params::EqParams::mfreq, &fernhook::params::EqParams::mgain},
    {&fernhook::params::EqParams::hfreq, &fernhook::params::EqParams::hgain},
    {&fernhook::params::EqParams::hcut, nullptr},
};

struct GridLabel {
  float db;
  const char* text;
};
// Only ±12 dB get labels; the 0 dB line is drawn separately, in LINE rather than SURFACE.
constexpr GridLabel kLevelGrid[] = {{12, "+12"}, {-12, "-12"}};

}  // namespace

fernhook::effects::EqValues eq_shown_values(const fernhook::params::EqParams& eq) {
  return {eq.lcut.plain_value(),  eq.lfreq.plain_value(), eq.lgain.plain_value(),
          eq.mfreq.plain_value(), eq.mgain.plain_value(), eq.mq.plain_value(),
          eq.hfreq.plain_value(), eq.hgain.plain_value(), eq.hcut.plain_value()};
}

float eq_level(float db) {
  // For example, +12 dB gives 0.5 - 12/48 = 0.25 and -30 dB gives 1.125, which the next line
  // clamps to 1.
  const float v = 0.5f - db / kRangeDb;
  // The NaN test must come first, because std::clamp passes a NaN straight through.
  return std::isnan(v) ? 0.5f : std::clamp(v, 0.0f, 1.0f);
}

std::array<toolkit::Point, EQ_HANDLE_COUNT> eq_handles(toolkit::Rectangle plot,
                                                       const fernhook::effects::EqValues& v) {
  const float freq[EQ_HANDLE_COUNT] = {v.lcut, v.lfreq, v.mfreq, v.hfreq, v.hcut};
  // Cuts get 0 dB, which eq_level puts at half height.
  const float gain[EQ_HANDLE_COUNT] = {0, v.lgain, v.mgain, v.hgain, 0};
  std::array<toolkit::Point, EQ_HANDLE_COUNT> points;
  for (std::size_t k = 0; k < EQ_HANDLE_COUNT; ++k) {
    points[k] = {plot.x + freq_to_unit(freq[k]) * plot.width, plot.y + eq_level(gain[k]) * plot.height};
  }
  return points;
}

GestureParams eq_handle_params(const fernhook::params::EqParams& eq, std::size_t k) {
  // An out-of-range k yields an empty GestureParams.
  if (k >= EQ_HANDLE_COUNT) return {};
  const Handle& h = kHandles[k];
  // The frequency always comes first; update relies on params.size() to tell a band from a cut.
  return h.gain ? GestureParams{&(eq.*h.freq), &(eq.*h.gain)} : GestureParams{&(eq.*h.freq)};
}

bool eq_handle_lit(const fernhook::params::EqParams& eq, std::size_t k) {
  // The short-circuit keeps k from indexing eq_bands' result past its end.
  return k < EQ_HANDLE_COUNT && fernhook::effects::eq_bands(eq_shown_values(eq))[k].present();
}

std::vector<toolkit::Point> eq_curve(toolkit::Rectangle plot, const fernhook::effects::EqValues& values) {
  std::vector<toolkit::Point> points;
  // An infinite or NaN width would make the int conversion below undefined, so it returns no
  // points.
  if (!std::isfinite(plot.width)) return points;
  // A width of 300.6 gives 300 columns, i = 0..299; a negative width gives none, and the reserve
  // is clamped to 0.
  const int columns = int(std::floor(plot.width));
  points.reserve(std::size_t(std::max(columns, 0)));
  // One response object is built per call and queried for every column.
  const fernhook::effects::EqResponse response(values, DISPLAY_RATE);
  for (int i = 0; i < columns; ++i) {
    const float hz = unit_to_freq(std::min(float(i) / plot.width, 1.0f));
    const float db = response.db(hz);
    points.push_back({plot.x + float(i), plot.y + eq_level(db) * plot.height});
  }
  return points;
}

float eq_gain_at(toolkit::Rectangle plot, float y) {
  // This is the inverse of eq_level: y at the top gives +24 dB, and y at three quarters of the
  // height gives (0.5 - 0.75) × 48 = -12 dB.
  const float t = (y - plot.y) / plot.height;
  // A zero height makes t NaN (or infinite), and NaN falls back to 0 dB.
  return (0.5f - (std::isnan(t) ? 0.5f : std::clamp(t, 0.0f, 1.0f))) * kRangeDb;
}

void EqCurveView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                       const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const EqCurveState& s = tree.state_as<EqCurveState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = display_plot_area(bounds);
  // Text is clipped to the part of the bounds inside the viewport.
  const toolkit::Rectangle clip = bounds.intersection(viewport);
  paint_screen(r, bounds);
  r.with_layer(bounds, [&] {
    draw_freq_grid(r, plot.x, plot.width, plot.y, plot.height, plot.bottom() - 8, clip);
    for (const GridLabel& g : kLevelGrid) {
      const float gy = plot.y + eq_level(g.db) * plot.height;
      fill_hline(r, SURFACE, plot.x, gy, plot.width);
      draw_label(r, g.text, GEIST_MONO, toolkit::HAlign::Left, MID, DISPLAY_LABEL_SIZE, plot.x + 4, gy - 7, clip);
    }
    // This is the 0 dB line, matching eq_level(0) = 0.5.
    fill_hline(r, LINE, plot.x, plot.y + 0.5f * plot.height, plot.width);

    const fernhook::effects::EqValues values = eq_shown_values(*eq_);
    // The key holds the plot's size but not its position, because the curve is built at the origin
    // and placed at the plot's corner.
    s.curve.draw(r, {plot.x, plot.y}, EqCurveKey{values, plot.size()}, [&](toolkit::render::Renderer& local) {
      // The tint is filled to half the height, the 0 dB line.
      draw_moving_curve(local, eq_curve({0, 0, plot.width, plot.height}, values), 0.5f * plot.height,
                        accent_.with_alpha(kTintAlpha), accent_, kCurveWidth);
    });
    const auto handles = eq_handles(plot, values);
    for (std::size_t k = 0; k < EQ_HANDLE_COUNT; ++k) {
      // A dragged handle grows from a 4.5 to a 6 px radius.
      fill_disc(r, eq_handle_lit(*eq_, k) ? accent_ : TRACK, handles[k].x, handles[k].y,
                handle_active(s.drag, k) ? 6.0f : 4.5f);
    }
  });
}

void EqCurveView::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                         toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  EqCurveState& s = tree.state_as<EqCurveState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = display_plot_area(bounds);
  // Handles come from the same shown values as draw, so hit testing matches the picture.
  const auto handles = eq_handles(plot, eq_shown_values(*eq_));
  update_handles(
      s.drag, event, cursor, bounds, handles, shell, [&](std::size_t k) { return eq_handle_params(*eq_, k); },
      [&](std::size_t k, toolkit::Point p, std::vector<ParamEdit>& out) {
        const GestureParams params = eq_handle_params(*eq_, k);
        // Entry 0 is always the frequency, per eq_handle_params.
        const framework::Param& freq = *params.list()[0];
        set_param_normalized(out, freq, freq.preview_normalized(freq_at(plot, p.x)));
        if (params.size() > 1) {
          const framework::Param& gain = *params.list()[1];
          // eq_gain_at already limits the gain to ±24 dB before the parameter maps it.
          set_param_normalized(out, gain, gain.preview_normalized(eq_gain_at(plot, p.y)));
        }
      });
}

}  // namespace palewick::widgets
