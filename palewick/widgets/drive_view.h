#pragma once
// The Distortion effect's live display, in four sections drawn from the
// effect's own shaper and filter mathematics at 48000 Hz: the shaper's
// transfer curve, a test sine before and after it, the first fifteen
// harmonics of the shaped sine after the tone filter, and the effect's three
// filters as response curves. It only shows: no state, no input.
//
//   DriveView v(accent);
//   v.drive = shown(drive);  v.tone = shown(tone);  v.bias = bias.plain_value();  ...
//   Element<ParamEdit>(std::move(v)).map(to_gui)
//
// A bias beyond +-0.01 makes the shaped sine lopsided; its even harmonics are
// then drawn in cyan and the caption says so. The filters' legend stands on
// their caption's line, right-aligned; where the column is too narrow for
// both, the caption "filters" gives way.

#include <array>
#include <cstdint>
#include <vector>

#include "palewick/palette.h"
#include "palewick/widgets/display.h"

namespace palewick::widgets {

inline constexpr std::size_t DRIVE_HARMONICS = 15;

// Where the four sections sit, from the bounds. Unscaled logical pixels.
struct DriveLayout {
  float side = 0, left = 0, top = 0;   // the transfer square
  float column = 0, column_width = 0;  // the right column, which holds the other three
  float wave_top = 0, wave_height = 0;
  float bars_top = 0, bars_height = 0, bars_base = 0;
  float filters_top = 0, filters_height = 0;
};
// The square is as high as the plot less 24 px and at most 0.4 of its width;
// the square's side, the column's width and the filters' height never fall
// below 20 px (a tiny display lets its sections overlap).
DriveLayout drive_layout(toolkit::Rectangle bounds);

class DriveView final : public Display<DriveView> {
 public:
  explicit DriveView(Color accent) : accent_(accent) {}

  // What to draw (the modulated values of the Distortion's parameters).
  float drive = 1;
  float tone = 0.5f;           // 0..1
  float bias = 0;
  float low_cut_hz = 20;
  float presence_db = 0;
  float crossover_hz = 200;
  float keep = 0;              // 0..1, the level of the clean low band
  std::uint8_t shape = 0;      // DistShape: 0 soft, 1 hard, 2 fold; others draw soft

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;

  // The shaper's output for an input x.
  float shaped(float x) const;
  // 121 points of the transfer curve over the input -1..1, output clamped to -1..1.
  std::vector<toolkit::Point> transfer_points(const DriveLayout& l) const;
  // Two periods of the test sine over the column, 121 points, before and after the shaper.
  std::vector<toolkit::Point> input_wave(const DriveLayout& l) const;
  std::vector<toolkit::Point> output_wave(const DriveLayout& l) const;
  // Amplitudes of harmonics 1..15 of one 256-sample period of the shaped
  // sine (clamped to +-1.1), each after the tone and presence filters at
  // 440 k Hz: a pure sine through a unity shaper gives 1 for the first.
  std::array<float, DRIVE_HARMONICS> harmonics() const;
  // The three filter curves as magnitudes at a frequency: the second-order
  // low cut, the tone and presence, and the clean low band (keep x the
  // crossover's low-pass).
  float low_cut_curve(float hz) const;
  float tone_curve(float hz) const;
  float clean_lows_curve(float hz) const;
  // Whether the even harmonics are told apart (|bias| > 0.01).
  bool shows_even_harmonics() const;

 private:
  Color accent_;
};

// Points of one filter curve every 2 px across the column (ceil(width / 2)
// of them), from 20 Hz at its left to 20 kHz at its right; +6 dB at the top
// of the filters' area, -36 dB at its bottom, clamped (filter_plot_level).
template <class Curve>
std::vector<toolkit::Point> drive_filter_points(const DriveLayout& l, Curve&& magnitude_at);

template <class Curve>
std::vector<toolkit::Point> drive_filter_points(const DriveLayout& l, Curve&& magnitude_at) {
  std::vector<toolkit::Point> points;
  for (float g = 0; g < l.column_width; g += 2) {
    const float u = g / l.column_width;
    const float hz = unit_to_freq(u < 0 ? 0 : (u > 1 ? 1 : u));
    points.push_back({l.column + g, l.filters_top + filter_plot_level(magnitude_at(hz)) * l.filters_height});
  }
  return points;
}

}  // namespace palewick::widgets
