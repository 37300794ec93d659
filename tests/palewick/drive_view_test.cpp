// The drive display: its layout at the edges, the harmonics of the shaped
// sine, the transfer curve, the captions and legend it writes, and pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "palewick/widgets/drive_view.h"
#include "support.h"
#include "support/canvas.h"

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
