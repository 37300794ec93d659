// The filter display: where its handle sits, its curve against the running
// filter, the edits a drag and a double click make, and a few pixels.

#include <gtest/gtest.h>

#include <cmath>

#include "fernhook/effects/filter.h"
#include "fernhook/params/fx.h"
#include "palewick/metrics.h"
#include "palewick/widgets/filter_view.h"
#include "support.h"
#include "support/canvas.h"
#include "support/tone_analysis.h"
#include "toolkit/widgets/space.h"

namespace palewick::widgets {
namespace {

namespace fx = fernhook::effects;
using tolvanel::test::LeafHarness;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;

// The plot insets the bounds by 8 px on each side: 316 - 16 = 300 wide, 176 - 16 = 160 high.
const toolkit::Rectangle kBounds{0, 0, 316, 176};
const toolkit::Rectangle kPlot{8, 8, 300, 160};

TEST(FilterViewGeometry, HandleSitsOnTheResponseAtTheCutoff) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    float cutoff_hz, resonance;
    float x, y;
  };
  // Q = 1 / (2 (1 - r)); the level axis puts +12 dB at the top and 60 dB over the height.
  const auto y_of_db = [](double db) { return float(8 + (12 - db) / 60 * 160); };
  // 632.456 Hz is sqrt(20 * 20000), the middle of the log axis, so x 158. At Q 0.5 the low-pass
  // reads 20 log10(0.5) = -6.02 dB there. The band-pass peak at Q 2.5 is 20 log10(2.5) = 7.96 dB.
  // The held handles sit 4.5 px inside the plot, at 12.5 and 163.5. A 20 Hz low-pass at Q 0.5
  // gives 1 / (1 + 0.25) = 0.8 at 10 Hz.
  const Case cases[] = {
      {"low-pass, no resonance: Q 0.5, -6 dB", 0, 632.456f, 0.0f, 158, y_of_db(-6.0206)},
      {"high-pass, Q 1: 0 dB", 1, 632.456f, 0.5f, 158, y_of_db(0)},
      {"band-pass, Q 2.5", 2, 2000, 0.8f, 8 + 300 * (2.0f / 3), y_of_db(7.9588)},
      {"full resonance, +34 dB: held at the top", 0, 1000, 1.0f, 8 + 300 * freq_to_unit(1000), 12.5f},
      {"the notch's null: held at the bottom", 3, 1000, 0.3f, 8 + 300 * freq_to_unit(1000), 163.5f},
      {"below 20 Hz: the left edge, the response at 10 Hz of a 20 Hz low-pass", 0, 10, 0.0f, 8, y_of_db(20 * std::log10(0.8))},
      {"a mode out of range draws low-pass", 9, 632.456f, 0.5f, 158, y_of_db(0)},
  };
  for (const Case& c : cases) {
    const toolkit::Point p = filter_handle(kPlot, c.mode, c.cutoff_hz, c.resonance);
    EXPECT_NEAR(p.x, c.x, 0.01f) << c.name;
    EXPECT_NEAR(p.y, c.y, 0.02f) << c.name;
  }
}

TEST(FilterViewGeometry, CurveFollowsTheRunningFilter) {
  struct Case {
    std::uint8_t mode;
    float cutoff_hz, resonance;
  };
  // Each case uses a different mode, cutoff and resonance.
  const Case cases[] = {{0, 1000, 0.8f}, {1, 500, 0.5f}, {2, 2000, 0.7f}};
  // A 150 px plot puts 200 Hz at column 50 and 2 kHz at column 100.
  const toolkit::Rectangle plot{0, 0, 150, 60};
  for (const Case& c : cases) {
    const std::vector<toolkit::Point> curve = filter_curve(plot, c.mode, c.cutoff_hz, c.resonance);
    ASSERT_EQ(curve.size(), 150u);
    for (const auto& [column, hz] : {std::pair{50, 200.0}, std::pair{100, 2000.0}}) {
      fx::FilterFx filter(DISPLAY_RATE);
      fx::FxSettings s = fx::kInitFxSettings;
      s.filter_mode = c.mode;
      s.filter_cutoff = c.cutoff_hz;
      s.filter_res = c.resonance;
      s.filter_mix = 1.0f;
      const std::vector<float> in = tolvanel::test::sine(24000, DISPLAY_RATE, hz, 0.5);
      std::vector<float> out;
      for (float x : in) out.push_back(filter.process({x, x}, s).left);
      const std::span<const float> tail_in(in.end() - 4800, in.end()), tail_out(out.end() - 4800, out.end());
      const double gain = tolvanel::test::bin_amplitude(tail_out, DISPLAY_RATE, hz) /
                          tolvanel::test::bin_amplitude(tail_in, DISPLAY_RATE, hz);
      // The measured gain goes through the same level mapping as the curve, clamped to the plot,
      // before it is scaled to pixels.
      const float expected = std::clamp(filter_level(float(gain)), 0.0f, 1.0f) * plot.height;
      EXPECT_NEAR(curve[std::size_t(column)].y, expected, 0.1f) << int(c.mode) << " at " << hz << " Hz";
    }
  }
  // A NaN width gives no points, and a 1 px width gives exactly one.
  EXPECT_TRUE(filter_curve({0, 0, NAN, 60}, 0, 1000, 0).empty());
  EXPECT_EQ(filter_curve({0, 0, 1, 60}, 0, 1000, 0).size(), 1u);
}

TEST(FilterViewGeometry, DragInverses) {
  // x is clamped to the plot before the mapping, and NaN reads as the left edge.
  EXPECT_FLOAT_EQ(freq_at(kPlot, -50), 20);
  EXPECT_NEAR(freq_at(kPlot, 158), 632.456f, 0.01f);
  EXPECT_FLOAT_EQ(freq_at(kPlot, 400), 20000);
  EXPECT_FLOAT_EQ(freq_at(kPlot, NAN), 20);
  // Each px of upward travel adds 1/160 of the range: 80 px up from y 100 adds 0.5 to 0.25.
  // Dragging down clamps at 0, and a NaN y keeps the starting resonance.
  EXPECT_FLOAT_EQ(filter_resonance_at(100, 0.25f, 20), 0.75f);  // 80 px up: half the range
  EXPECT_FLOAT_EQ(filter_resonance_at(100, 0.25f, 300), 0.0f);
  EXPECT_FLOAT_EQ(filter_resonance_at(100, 0.25f, NAN), 0.25f);
}

struct FilterFixture : ::testing::Test {
  fernhook::params::FilterParams params{fx::kInitFxSettings};
  // The cutoff and resonance drawn are set apart from the bound parameters, so the view can show
  // values that differ from the stored ones.
  FilterView view(float cutoff_hz, float resonance) {
    FilterView v(params.cutoff, params.res, ACCENT);
    v.cutoff_hz = cutoff_hz;
    v.resonance = resonance;
    return v;
  }
};

TEST_F(FilterFixture, DragMovesCutoffAcrossAndResonanceByTheTravelUp) {
  params.cutoff.set_plain_value(1000);
  params.res.set_plain_value(0.25f);
  LeafHarness<ParamEdit> h(view(1000, 0.25f), kBounds);
  const toolkit::Point handle = filter_handle(kPlot, 0, 1000, 0.25f);
  // The hit area reaches at least 3 px beside the handle, so a hover there already shows Grab.
  h.send(move(handle.x + 3, handle.y));
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Grab);
  EXPECT_TRUE(h.send(press()).captured);
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Grabbing);
  // x 158 is 632.456 Hz, and 80 px up from the handle takes the resonance from 0.25 to 0.75.
  h.send(move(158, handle.y - 80));  // to 632 Hz, 80 px up
  h.send(release());
  ASSERT_EQ(tags(h.messages), "BBSSEE");
  EXPECT_EQ(h.messages[0].param.param, &params.cutoff);
  EXPECT_EQ(h.messages[1].param.param, &params.res);
  EXPECT_NEAR(h.messages[2].normalized, params.cutoff.preview_normalized(632.456f), 1e-4f);
  EXPECT_NEAR(h.messages[3].normalized, 0.75f, 1e-6f);
}

TEST_F(FilterFixture, DoubleClickResetsBothAndAMissPassesOn) {
  params.cutoff.set_plain_value(3000);
  LeafHarness<ParamEdit> h(view(3000, 0), kBounds);
  const toolkit::Point handle = filter_handle(kPlot, 0, 3000, 0);
  // A press 20 px below the handle misses, is not captured, and sends nothing.
  h.send(move(handle.x, handle.y + 20));
  EXPECT_FALSE(h.send(press()).captured);
  h.send(move(handle.x, handle.y));
  h.send(press());
  h.send(release());
  h.send(press());
  h.send(release());
  // The first click opens and closes both gestures without a set. The second click resets the
  // cutoff (BSE), and the resonance only begins and ends.
  EXPECT_EQ(tags(h.messages), "BBEEBSEBE");  // the resonance is at its default already
}

TEST_F(FilterFixture, LeavingTheViewMidDragEndsTheGesture) {
  // This first call drains any ends left over by earlier tests.
  take_abandoned_gesture_ends();
  LeafHarness<ParamEdit> h(view(1000, 0), kBounds);
  const toolkit::Point handle = filter_handle(kPlot, 0, 1000, 0);
  h.send(move(handle.x, handle.y));
  h.send(press());
  h.rebuild(toolkit::Space<ParamEdit>());  // another page took the filter's place
  // Swapping in an empty Space drops the view mid-drag, and each of the two gestures it began gets
  // its end.
  EXPECT_EQ(tags(take_abandoned_gesture_ends()), "EE");
}

TEST_F(FilterFixture, PixelsOfTheCurveTheTintAndTheHandle) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    // At 632.456 Hz with resonance 0.5 (Q 1), the handle sits at 0 dB in the middle of the plot.
    LeafHarness<ParamEdit> h(view(632.456f, 0.5f), kBounds);
    tolvanel::test::Canvas canvas(int(kBounds.width * scale), int(kBounds.height * scale), scale);
    canvas.paint(h.draw());
    const auto at = [&](float x, float y) { return canvas.at(int(x * scale), int(y * scale)); };
    const toolkit::Point handle = filter_handle(kPlot, 0, 632.456f, 0.5f);
    EXPECT_TRUE(tolvanel::test::near(at(handle.x, handle.y), {0xFF, 0x8A, 0x3D}));
    // Low-pass: the tint lies under the curve at 100 Hz, the screen above it.
    const float x100 = 8 + 300 * freq_to_unit(100);
    // Curve points are one per column from the plot's left edge, so the index is x100 - 8.
    const float y100 = filter_curve(kPlot, 0, 632.456f, 0.5f)[std::size_t(x100 - 8)].y;
    EXPECT_GT(tolvanel::test::luma(at(x100, y100 + 30)), tolvanel::test::luma(at(x100, y100 - 30)) + 8);
    // 30 px under the curve, the tint is both brighter than the area 30 px above and redder than
    // it is blue.
    EXPECT_GT(at(x100, y100 + 30).r, at(x100, y100 + 30).b);  // an amber tint
  }
}

}  // namespace
}  // namespace palewick::widgets
