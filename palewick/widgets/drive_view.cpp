/*
 * Computes what DriveView draws from its public parameter fields through the fernhook effect
 * functions, and places it with drive_layout. On each call, draw rebuilds the layout from the
 * bounds and paints the screen. Then, inside a layer of the bounds, it draws the transfer square,
 * the two waves, the harmonic bars and the filter curves, in that order. The harmonics come from a
 * 256-point Fourier sum over one period of the shaped sine, using a twiddle table built once on
 * first use.
 */
#include "palewick/widgets/drive_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "fernhook/effects/response.h"
#include "palewick/canvas.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"

namespace palewick::widgets {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color CYAN = Color::from_hex(0x22C9DC);      // even harmonics, the clean low band
constexpr Color BLUE = Color::from_hex(0x6A9DEA);      // the low cut
// 121 points make 120 steps: the input runs from -1 to 1 in steps of 1/60, and the waves cover two
// periods.
constexpr int kCurvePoints = 121;                      // transfer curve and waves
constexpr std::size_t kPeriod = 256;                   // samples of the analysed sine
constexpr float kFundamentalHz = 440;
constexpr float kEvenBias = 0.01f;                     // beyond this bias the even harmonics are coloured

// cos and sin of 2 pi j / 256 for j = 0 .. 255: the transform's twiddles.
struct Twiddles {
  std::array<float, kPeriod> cos{}, sin{};
  Twiddles() {
    for (std::size_t j = 0; j < kPeriod; ++j) {
      cos[j] = float(std::cos(2.0 * std::numbers::pi * double(j) / double(kPeriod)));
      sin[j] = float(std::sin(2.0 * std::numbers::pi * double(j) / double(kPeriod)));
    }
  }
};
const Twiddles& twiddles() {
  // The table is built on the first call and shared afterwards.
  static const Twiddles t;
  return t;
}

fernhook::effects::DistShape shape_of(std::uint8_t shape) {
  // Values above 2 draw as the soft shape.
  return shape <= 2 ? fernhook::effects::DistShape(shape) : fernhook::effects::DistShape::Soft;
}

float clamp_unit(float v) { return std::clamp(v, -1.0f, 1.0f); }

struct Legend {
  const char* text;
  Color colour;
};

}  // namespace

// Worked example for bounds 400 x 200 at the origin: the plot is (8, 8, 384, 184) and side =
// min(160, 153.6) = 153.6. The column starts at 16 + 153.6 + 24 = 193.6 and is 190.4 wide.
// filters_top comes to 162.56, so the 15.44 px left for the filters is raised to the 20 px floor.
DriveLayout drive_layout(toolkit::Rectangle bounds) {
  const toolkit::Rectangle p = display_plot_area(bounds);
  DriveLayout l;
  l.side = std::max(std::min(p.height - 24, 0.4f * p.width), 20.0f);
  l.left = p.x + 8;
  l.top = p.y + (p.height - l.side) / 2;
  l.column = l.left + l.side + 24;
  l.column_width = std::max(p.x + p.width - l.column - 8, 20.0f);
  l.wave_top = p.y + 14;
  l.wave_height = 0.22f * (p.height - 12);
  l.bars_top = l.wave_top + l.wave_height + 24;
  l.bars_height = 0.26f * (p.height - 12);
  l.bars_base = l.bars_top + l.bars_height;
  l.filters_top = l.bars_base + 34;
  l.filters_height = std::max(p.y + p.height - l.filters_top - 14, 20.0f);
  return l;
}

float DriveView::shaped(float x) const { return fernhook::effects::shaper_curve(shape_of(shape), drive, bias, x); }

std::vector<toolkit::Point> DriveView::transfer_points(const DriveLayout& l) const {
  std::vector<toolkit::Point> points;
  points.reserve(kCurvePoints);
  for (int i = 0; i < kCurvePoints; ++i) {
    const float in = float(i) / 60.0f - 1.0f;
    const float out = clamp_unit(shaped(in));
    // Output 1 maps to the square's top and -1 to its bottom; input -1 maps to its left edge and 1
    // to its right.
    points.push_back({l.left + l.side * (in + 1) / 2, l.top + l.side * (1 - (out + 1) / 2)});
  }
  return points;
}

namespace {

template <class Value>
std::vector<toolkit::Point> wave(const DriveLayout& l, Value&& value) {
  std::vector<toolkit::Point> points;
  points.reserve(kCurvePoints);
  const float centre = l.wave_top + l.wave_height / 2;
  for (int i = 0; i < kCurvePoints; ++i) {
    // sin(4 pi i / 120) completes two periods over i = 0..120, peaking at i = 30 and i = 90.
    const float v = clamp_unit(value(std::sin(4 * kPi * float(i) / 120)));
    // An amplitude of 0.45 of the height keeps the clamped wave inside its band with a margin; the
    // last point lands at column + column_width.
    points.push_back({l.column + float(i) * l.column_width / 120, centre - 0.45f * l.wave_height * v});
  }
  return points;
}

}  // namespace

std::vector<toolkit::Point> DriveView::input_wave(const DriveLayout& l) const {
  return wave(l, [](float x) { return x; });
}

std::vector<toolkit::Point> DriveView::output_wave(const DriveLayout& l) const {
  return wave(l, [this](float x) { return shaped(x); });
}

std::array<float, DRIVE_HARMONICS> DriveView::harmonics() const {
  const Twiddles& t = twiddles();
  std::array<float, kPeriod> y;
  for (std::size_t n = 0; n < kPeriod; ++n) y[n] = std::clamp(shaped(t.sin[n]), -1.1f, 1.1f);
  std::array<float, DRIVE_HARMONICS> m;
  for (std::size_t k = 1; k <= DRIVE_HARMONICS; ++k) {
    float re = 0, im = 0;
    for (std::size_t n = 0; n < kPeriod; ++n) {
      // k * n mod 256 indexes the table at the angle 2 pi k n / 256; the largest product, 15 x
      // 255, is far from overflowing.
      const std::size_t j = (k * n) % kPeriod;
      re += y[n] * t.cos[j];
      im += y[n] * t.sin[j];
    }
    // Scaling by 2/256 turns a bin into an amplitude. For a pure sine of amplitude 1 at k = 1, re
    // is 0 and im sums sin squared to 128, giving 1 before the filter factor, which is taken at
    // 440 k Hz.
    m[k - 1] = 2.0f / float(kPeriod) * std::sqrt(re * re + im * im) *
               fernhook::effects::svf_magnitude(tone, presence_db, kFundamentalHz * float(k), DISPLAY_RATE);
  }
  return m;
}

float DriveView::low_cut_curve(float hz) const {
  return fernhook::effects::filter_magnitude(low_cut_hz, hz, DISPLAY_RATE);
}

float DriveView::tone_curve(float hz) const {
  return fernhook::effects::svf_magnitude(tone, presence_db, hz, DISPLAY_RATE);
}

float DriveView::clean_lows_curve(float hz) const {
  return keep * fernhook::effects::butterworth_magnitude(crossover_hz, hz, DISPLAY_RATE).low;
}

bool DriveView::shows_even_harmonics() const { return std::abs(bias) > kEvenBias; }

void DriveView::draw(const toolkit::Tree&, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                     const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle clip = bounds.intersection(viewport);
  const DriveLayout l = drive_layout(bounds);
  const toolkit::Rectangle plot = display_plot_area(bounds);
  const auto label = [&](std::string_view text, toolkit::HAlign align, Color colour, float x, float y) {
    draw_label(r, text, GEIST_MONO, align, colour, DISPLAY_LABEL_SIZE, x, y, clip);
  };
  paint_screen(r, bounds);
  // A display too small for its sections lets them overlap, never leave it.
  r.with_layer(bounds, [&] {
    // Transfer: the cross, the identity diagonal and the shaper's curve.
    fill_hline(r, SURFACE, l.left, l.top + l.side / 2, l.side);
    fill_vline(r, SURFACE, l.left + l.side / 2, l.top, l.side);
    // The identity diagonal, from bottom-left to top-right, is what a shaper that changes nothing
    // would trace.
    stroke_line(r, TRACK, l.left, l.top + l.side, l.left + l.side, l.top, 1);
    stroke_moving_curve(r, transfer_points(l), accent_, 2);
    label("transfer", toolkit::HAlign::Left, TEXT_MUTED, l.left + 4, l.top + 8);

    // In and out.
    label("in and out", toolkit::HAlign::Left, TEXT_MUTED, l.column, plot.y + 6);
    fill_hline(r, SURFACE, l.column, l.wave_top + l.wave_height / 2, l.column_width);
    stroke_polyline(r, input_wave(l), TRACK, 1.2f);
    stroke_moving_curve(r, output_wave(l), accent_, 1.8f);

    // Harmonics.
    const bool even = shows_even_harmonics();
    label(even ? "harmonics (even in cyan)" : "harmonics", toolkit::HAlign::Left, TEXT_MUTED, l.column,
          l.bars_top - 10);
    const std::array<float, DRIVE_HARMONICS> m = harmonics();
    const float pitch = l.column_width / float(DRIVE_HARMONICS);
    for (std::size_t k = 1; k <= DRIVE_HARMONICS; ++k) {
      const float x = l.column + float(k - 1) * pitch;
      // Bars are scaled so an amplitude of 1.3 fills bars_height: m = 0.65 fills half, and every
      // bar keeps at least 1 px.
      const float h = std::max(std::clamp(m[k - 1] / 1.3f, 0.0f, 1.0f) * l.bars_height, 1.0f);
      Color colour = TRACK;
      // The fundamental stays in TRACK, while the others grow more opaque with amplitude: m = 0.1
      // gives alpha 0.48, and 0.5 or more is fully opaque.
      if (k > 1) {
        colour = (even && k % 2 == 0 ? CYAN : accent_).with_alpha(0.35f + 0.65f * std::clamp(2 * m[k - 1], 0.0f, 1.0f));
      }
      // Each bar is inset 2 px from both sides of its slot, and is never narrower than 1 px.
      fill_rect(r, {x + 2, l.bars_base - h, std::max(pitch - 4, 1.0f), h}, colour);
      label(std::to_string(k), toolkit::HAlign::Center, MID, x + pitch / 2, l.bars_base + 8);
    }

    // Filters.
    draw_freq_grid(r, l.column, l.column_width, l.filters_top, l.filters_height, l.filters_top + l.filters_height + 8,
                   clip);
    // On the +6 .. -36 dB axis, 0 dB lies 6/42 = 1/7 of the way down, so this is the unity line.
    fill_hline(r, LINE, l.column, l.filters_top + l.filters_height / 7, l.column_width);
    stroke_polyline(r, drive_filter_points(l, [this](float hz) { return low_cut_curve(hz); }), BLUE, 1.6f);
    stroke_polyline(r, drive_filter_points(l, [this](float hz) { return tone_curve(hz); }), accent_, 1.6f);
    // The clean low band's curve, and its legend entry below, appear only when keep is above zero.
    if (keep > 0) {
      stroke_polyline(r, drive_filter_points(l, [this](float hz) { return clean_lows_curve(hz); }), CYAN, 1.4f);
    }
    const Legend legend[] = {{"low cut", BLUE}, {"tone + presence", accent_}, {"clean lows", CYAN}};
    float x = l.column + l.column_width;
    // Entries are placed right to left from the column's right edge, each 12 px left of the one
    // after it. Afterwards x is the legend's left edge less 12, which the caption test uses.
    for (std::size_t i = keep > 0 ? 3 : 2; i-- > 0;) {
      label(legend[i].text, toolkit::HAlign::Right, legend[i].colour, x, l.filters_top - 10);
      x -= text_width(legend[i].text, DISPLAY_LABEL_SIZE) + 12;
    }
    // The caption only where the legend leaves room for it: in a narrow
    // column the legend names the curves well enough.
    if (l.column + text_width("filters", DISPLAY_LABEL_SIZE) <= x) {
      label("filters", toolkit::HAlign::Left, TEXT_MUTED, l.column, l.filters_top - 10);
    }
  });
}

}  // namespace palewick::widgets
