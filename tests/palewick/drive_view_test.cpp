// The drive display: its layout at the edges, the harmonics of the shaped
// sine, the transfer curve, the filter curves against the running
// Distortion, the captions and legend it writes, and pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "fernhook/effects/distortion.h"
#include "fernhook/effects/settings.h"
#include "palewick/widgets/drive_view.h"
#include "support.h"
#include "support/canvas.h"
#include "support/tone_analysis.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::LeafHarness;

const toolkit::Rectangle kBounds{0, 0, 452, 300};

DriveView view(std::uint8_t shape, float drive, float bias) {
  DriveView v(ACCENT);
  v.shape = shape;
  v.drive = drive;
  v.bias = bias;
  v.tone = 1;  // flat: the bars are the shaper's own harmonics
  return v;
}

std::vector<std::string> texts_of(const DriveView& v, toolkit::Rectangle bounds = kBounds) {
  LeafHarness<ParamEdit> h(v, bounds);
  return tolvanel::test::texts(h.draw());
}

TEST(DriveViewLayout, TinyDisplaysKeepTheirSectionsAtTwentyPixels) {
  const DriveLayout l = drive_layout({0, 0, 30, 30});
  EXPECT_FLOAT_EQ(l.side, 20);
  EXPECT_FLOAT_EQ(l.column_width, 20);
  EXPECT_FLOAT_EQ(l.filters_height, 20);
  const DriveLayout panel = drive_layout(kBounds);
  EXPECT_FLOAT_EQ(panel.side, std::min(284.0f - 24, 0.4f * 436));
  EXPECT_FLOAT_EQ(panel.column, 8 + 8 + panel.side + 24);
}

TEST(DriveViewHarmonics, AmplitudesOfKnownWaves) {
  struct Case {
    const char* name;
    DriveView v;
    std::vector<std::pair<int, float>> expected;  // harmonic, amplitude
  };
  const Case cases[] = {
      // A unity hard clip passes the sine as it is.
      {"clean sine", view(1, 1, 0), {{1, 1.0f}, {2, 0}, {3, 0}}},
      // Clipped twenty times over it is almost a square wave: 4 / (pi k) for odd k.
      {"square", view(1, 20, 0), {{1, 1.27f}, {2, 0}, {3, 0.42f}, {5, 0.25f}}},
      // A symmetric shaper makes no even harmonics; a bias does.
      {"soft, no bias", view(0, 6, 0), {{2, 0}, {4, 0}}},
  };
  for (const Case& c : cases) {
    const auto m = c.v.harmonics();
    for (const auto& [k, amplitude] : c.expected) {
      EXPECT_NEAR(m[std::size_t(k - 1)], amplitude, 0.02f) << c.name << ", harmonic " << k;
    }
  }
  EXPECT_GT(view(0, 6, 0.3f).harmonics()[1], 0.02f);
  // The tone filter weighs each harmonic at 440 k Hz: a dark tone dims the upper ones.
  DriveView dark = view(1, 20, 0);
  dark.tone = 0;
  EXPECT_LT(dark.harmonics()[4], 0.5f * view(1, 20, 0).harmonics()[4]);
}

TEST(DriveViewCurves, UnityHardClipLiesOnTheDiagonal) {
  const DriveView v = view(1, 1, 0);
  const DriveLayout l = drive_layout(kBounds);
  for (const toolkit::Point& p : v.transfer_points(l)) {
    EXPECT_NEAR(p.x - l.left, l.side - (p.y - l.top), 1e-3f);
  }
  EXPECT_EQ(v.output_wave(l), v.input_wave(l));
  EXPECT_EQ(drive_filter_points(l, [](float) { return 1.0f; }).size(), std::size_t(std::ceil(l.column_width / 2)));
}

// The filter curves the display draws are what the running Distortion does
// at the display's rate, row by row: the low cut is measured on the dry path
// (Mix 0 passes only the low cut and the crossover's allpass), and the clean
// low band where the effect keeps it, its low ring, scaled by Keep. That band
// has been through the low cut as well, which the display draws as a curve
// of its own, so its row compares with the product of the two.
TEST(DriveViewCurves, LowCutAndCleanLowsFollowTheRunningDistortion) {
  enum class Curve { LowCut, CleanLows };
  struct Row {
    Curve curve;
    float low_cut_hz, crossover_hz, keep, hz;
  };
  const Row rows[] = {
      {Curve::LowCut, 20, 150, 0, 20},       {Curve::LowCut, 20, 150, 0, 1000},
      {Curve::LowCut, 120, 150, 0, 40},      {Curve::LowCut, 120, 150, 0, 120},
      {Curve::LowCut, 120, 150, 0, 480},     {Curve::LowCut, 800, 500, 0, 200},
      {Curve::LowCut, 800, 500, 0, 800},     {Curve::LowCut, 800, 500, 0, 5000},
      {Curve::CleanLows, 20, 150, 1, 40},    {Curve::CleanLows, 20, 150, 1, 150},
      {Curve::CleanLows, 20, 150, 1, 600},   {Curve::CleanLows, 20, 60, 0.5f, 30},
      {Curve::CleanLows, 20, 500, 0.5f, 250}, {Curve::CleanLows, 20, 500, 0.25f, 2000},
      {Curve::CleanLows, 200, 150, 1, 100},  {Curve::CleanLows, 200, 150, 0.7f, 300},
  };
  const float rate = DISPLAY_RATE;
  const std::size_t settle = std::size_t(rate / 2);
  const std::size_t length = settle + std::size_t(rate / 2);
  for (const Row& row : rows) {
    fernhook::effects::FxSettings s;
    s.dist_lcut = row.low_cut_hz;
    s.dist_xover = row.crossover_hz;
    s.dist_keep = row.keep;
    s.dist_mix = 0;
    fernhook::effects::DistortionFx fx(rate);
    const std::vector<float> x = tolvanel::test::sine(length, rate, row.hz, 0.5);
    std::vector<float> heard;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const float out = fx.process({x[i], x[i]}, s).left;
      const float kept = row.keep * fx.left().low_ring[fx.left().delay_index];
      if (i >= settle) heard.push_back(row.curve == Curve::LowCut ? out : kept);
    }
    DriveView v(ACCENT);
    v.low_cut_hz = row.low_cut_hz;
    v.crossover_hz = row.crossover_hz;
    v.keep = row.keep;
    const float drawn =
        row.curve == Curve::LowCut ? v.low_cut_curve(row.hz) : v.clean_lows_curve(row.hz) * v.low_cut_curve(row.hz);
    const double measured = tolvanel::test::tone_amplitude(heard, rate, row.hz) / 0.5;
    EXPECT_NEAR(measured, drawn, 0.01 + 0.01 * drawn)
        << (row.curve == Curve::LowCut ? "low cut " : "clean lows ") << row.low_cut_hz << " Hz, crossover "
        << row.crossover_hz << " Hz, keep " << row.keep << ", at " << row.hz << " Hz";
  }
}

TEST(DriveViewText, CaptionAndLegendFollowBiasAndKeep) {
  struct Case {
    float bias, keep;
    const char* caption;
    bool clean_lows;
    bool filters;  // the three-entry legend leaves a 452 px display no room for the caption
  };
  const Case cases[] = {{0, 0, "harmonics", false, true},
                        {0.01f, 0.5f, "harmonics", true, false},
                        {0.0101f, 0, "harmonics (even in cyan)", false, true},
                        {-0.3f, 0.2f, "harmonics (even in cyan)", true, false}};
  const auto has = [](const std::vector<std::string>& t, const char* s) {
    return std::find(t.begin(), t.end(), s) != t.end();
  };
  for (const Case& c : cases) {
    DriveView v = view(0, 4, c.bias);
    v.keep = c.keep;
    const std::vector<std::string> t = texts_of(v);
    EXPECT_TRUE(has(t, c.caption)) << c.bias;
    EXPECT_EQ(has(t, "clean lows"), c.clean_lows) << c.keep;
    EXPECT_EQ(has(t, "filters"), c.filters) << c.keep;
  }
}

TEST(DriveViewPixels, EvenBarsTurnCyanWithABias) {
  DriveView v = view(0, 8, 0.5f);
  v.presence_db = 0;
  LeafHarness<ParamEdit> h(v, kBounds);
  tolvanel::test::Canvas canvas(int(kBounds.width), int(kBounds.height));
  canvas.paint(h.draw());
  const DriveLayout l = drive_layout(kBounds);
  const float pitch = l.column_width / 15;
  const auto bar_foot = [&](int k) { return canvas.at(int(l.column + (k - 0.5f) * pitch), int(l.bars_base - 1)); };
  EXPECT_GT(bar_foot(2).b, bar_foot(2).r);  // cyan
  EXPECT_GT(bar_foot(3).r, bar_foot(3).b);  // amber
  EXPECT_TRUE(tolvanel::test::near(bar_foot(1), {0x3A, 0x3F, 0x46}));  // the fundamental in TRACK
}

}  // namespace
}  // namespace palewick::widgets
