// The header's oscilloscope: which samples each column covers, how bars join,
// clamp and keep a minimum height, and what a silent or an empty ring draws.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "palewick/widgets/scope.h"
#include "support.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::commands_of;
using tolvanel::test::LeafHarness;

// The main window's scope: 112 x 32, so a plot of 96 x 16 from (8, 8).
constexpr toolkit::Rectangle kBounds{0, 0, 112, 32};

TEST(ScopeView, NinetySixColumnsOfTenOrElevenSamples) {
  const toolkit::Rectangle plot = scope_plot_area(kBounds);
  EXPECT_EQ(plot, (toolkit::Rectangle{8, 8, 96, 16}));
  // Only sample 10 is loud: column 0 covers 0..9, column 1 covers 10..20.
  std::vector<float> samples(kScopeSamples, 0.0f);
  samples[10] = 1.0f;
  const auto bars = scope_bars(plot, samples);
  ASSERT_EQ(bars.size(), 96u);
  const float centre = 16, amplitude = 0.45f * 16;
  EXPECT_FLOAT_EQ(bars[1].y, centre - amplitude);  // full scale: 45 % of the height above the centre
  EXPECT_FLOAT_EQ(bars[1].bottom(), centre);
  EXPECT_FLOAT_EQ(bars[0].height, 1.5f) << "column 0 saw only silence";
  EXPECT_FLOAT_EQ(bars[2].height, 1.5f) << "column 2 overlaps column 1's range: nothing to join";
  EXPECT_FLOAT_EQ(bars[95].x, 8 + 95);
  for (std::size_t i = 0; i < 96; ++i) {
    const std::size_t begin = i * 1024 / 96, end = (i + 1) * 1024 / 96;
    EXPECT_TRUE(end - begin == 10 || end - begin == 11) << i;
  }
}

TEST(ScopeView, AJumpBetweenColumnsIsJoinedWithoutAGap) {
  std::vector<float> samples(kScopeSamples, 0.0f);
  for (std::size_t k = 10; k < 21; ++k) samples[k] = 1.0f;   // column 1 at the top
  for (std::size_t k = 21; k < 32; ++k) samples[k] = -1.0f;  // column 2 at the bottom
  const auto bars = scope_bars(scope_plot_area(kBounds), samples);
  EXPECT_FLOAT_EQ(bars[2].y, 16 - 0.45f * 16);
  EXPECT_FLOAT_EQ(bars[2].bottom(), 16 + 0.45f * 16);
}

TEST(ScopeView, SilenceSitsOnTheCentreLineAndLoudSamplesAreClamped) {
  const toolkit::Rectangle plot = scope_plot_area(kBounds);
  for (const toolkit::Rectangle& bar : scope_bars(plot, std::vector<float>(kScopeSamples, 0.0f))) {
    EXPECT_FLOAT_EQ(bar.height, 1.5f);
    EXPECT_FLOAT_EQ(bar.center().y, 16);
  }
  std::vector<float> loud(kScopeSamples, 3.0f);
  loud[500] = -INFINITY;
  loud[600] = NAN;
  const auto bars = scope_bars(plot, loud);
  const float high = 16 - 0.45f * 16, low = 16 + 0.45f * 16;
  EXPECT_FLOAT_EQ(bars[10].center().y, high) << "+3 is drawn as +1";
  EXPECT_FLOAT_EQ(bars[500 * 96 / 1024].bottom(), low) << "-inf is drawn as -1";
  for (const toolkit::Rectangle& bar : bars) {
    EXPECT_TRUE(std::isfinite(bar.y) && std::isfinite(bar.height));
    EXPECT_GE(bar.y, high - 0.76f);  // a flat bar's 1.5 px about its level
    EXPECT_LE(bar.bottom(), low + 0.01f);
  }
}

TEST(ScopeView, ColumnsBeyondTheSamplesDrawAtZeroJoinedToTheirNeighbours) {
  const toolkit::Rectangle plot{0, 0, 1500, 20};
  std::vector<float> samples(kScopeSamples, 0.5f);
  const auto bars = scope_bars(plot, samples);
  ASSERT_EQ(bars.size(), 1500u);
  std::size_t empty_columns = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const std::size_t begin = i * 1024 / 1500, end = (i + 1) * 1024 / 1500;
    if (begin == end) ++empty_columns;
    EXPECT_GE(bars[i].height, 1.5f);
  }
  EXPECT_EQ(empty_columns, 1500u - 1024u);
  EXPECT_TRUE(scope_bars({0, 0, NAN, 20}, samples).empty());
}

TEST(ScopeView, DrawsFromTheSharedRingAndStaysInsideItsBounds) {
  auto ring = std::make_shared<fernhook::OscBuffer>();
  for (int i = 0; i < 4096; ++i) ring->push(0.9f * std::sin(float(i) * 0.05f));
  LeafHarness<int> h(ScopeView<int>(ring).width(toolkit::px(112)).height(toolkit::px(32)), kBounds);
  const auto list = h.draw();
  EXPECT_EQ(commands_of<toolkit::render::cmd::Quad>(list).size(), 3u /* screen */ + 1 /* centre line */ + 96);
  const toolkit::Rectangle drawn = tolvanel::test::drawn_extent(list, nullptr, false);
  EXPECT_GE(drawn.x, 0);
  EXPECT_GE(drawn.y, 0);
  EXPECT_LE(drawn.right(), 112);
  EXPECT_LE(drawn.bottom(), 33);  // the screen's highlight lies 1 px under it
  LeafHarness<int> silent(ScopeView<int>(nullptr).width(toolkit::px(112)).height(toolkit::px(32)), kBounds);
  EXPECT_FALSE(silent.send(tolvanel::test::press()).captured);
  EXPECT_EQ(commands_of<toolkit::render::cmd::Quad>(silent.draw()).size(), 100u);
}

}  // namespace
}  // namespace palewick::widgets
