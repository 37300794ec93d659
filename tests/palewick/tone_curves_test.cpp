// The tone-curve plot: one point per plot column from its values, what a
// single curve tints, how legends keep their rows and what clips the labels.

#include <gtest/gtest.h>

#include <cmath>

#include "palewick/metrics.h"
#include "palewick/widgets/tone_curves.h"
#include "support.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::commands_of;
using tolvanel::test::LeafHarness;
using tolvanel::test::texts;

TEST(ToneCurves, OnePointPerPlotColumnInterpolatedBetweenValues) {
  std::vector<float> ramp(240);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = -float(i) / 10.0f;  // 0 .. -23.9 dB
  const toolkit::Rectangle plot = tone_plot_area({0, 0, 496, 116});
  const auto points = tone_curve_points(plot, ramp);
  ASSERT_EQ(points.size(), 480u);
  EXPECT_EQ(points.front().x, 8);
  EXPECT_EQ(points.back().x, 8 + 479);
  // Column 240 lies at t = 240 / 479 x 239 = 119.75: a quarter of the way to value 120.
  EXPECT_NEAR(points[240].y, 8 + db_to_unit(-11.975f) * 100, 1e-3f);
}

TEST(ToneCurves, NarrowPlotsAndValuesOffTheAxis) {
  const auto narrow = tone_curve_points(tone_plot_area({0, 0, 12, 40}), {0, 0});
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_EQ(narrow[0].x, 8);
  EXPECT_EQ(narrow[1].x, 9);
  const toolkit::Rectangle plot{0, 0, 10, 54};
  const auto edges = tone_curve_points(plot, {NAN, INFINITY, 20, -90});
  for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(edges[i].y, 54) << i;  // not finite: the bottom edge
  EXPECT_EQ(tone_curve_points(plot, {12, 12})[0].y, 0);                  // above +6 dB: the top edge
  EXPECT_TRUE(tone_curve_points(plot, {3}).empty());
}

TEST(ToneCurves, AShortCurveIsSkippedButKeepsItsLegendRow) {
  using Plot = ToneCurves<int>;
  LeafHarness<int> h(Plot({{{1}, "short", ACCENT}, {{0, -6, -12}, "Oboe", TEXT}}), {0, 0, 300, 120});
  const auto list = h.draw();
  EXPECT_EQ(texts(list), (std::vector<std::string>{"100", "1k", "10k", "Oboe"}));
  const auto labels = commands_of<toolkit::render::cmd::Text>(list);
  EXPECT_EQ(labels.back().position, (toolkit::Point{14, 8 + 8 + 12}));  // the second legend row
}

// Curves along the 0 dB line pass the legend block: every legend is drawn after
// every curve, so no later curve runs through an earlier name.
TEST(ToneCurves, LegendsAreDrawnOverEveryCurve) {
  using Plot = ToneCurves<int>;
  LeafHarness<int> h(Plot({{{0, 0, 0}, "C2", ACCENT}, {{0, 0, 0}, "C3", TEXT}, {{0, 0, -6}, "C4", TEXT}}),
                     {0, 0, 300, 120});
  const auto list = h.draw();
  std::size_t last_curve = 0, first_legend = list.commands.size();
  for (std::size_t i = 0; i < list.commands.size(); ++i) {
    if (std::holds_alternative<toolkit::render::cmd::Geometry>(list.commands[i])) last_curve = i;
    const auto* t = std::get_if<toolkit::render::cmd::Text>(&list.commands[i]);
    if (t && t->text.content.starts_with("C")) first_legend = std::min(first_legend, i);
  }
  EXPECT_LT(last_curve, first_legend);
}

// The labels are clipped to the viewport, not to the plot: a plot narrower
// than its grid labels writes "1k" and "10k" out past its edge.
TEST(ToneCurves, LabelsAreClippedToTheViewport) {
  using Plot = ToneCurves<int>;
  const LeafHarness<int> h(Plot({{{0, 0, 0}, "~", ACCENT}}), {0, 0, 40, 120});
  std::string seen;
  for (const auto& t : commands_of<toolkit::render::cmd::Text>(h.draw())) {
    seen += t.text.content + " ";
    EXPECT_EQ(t.clip, (toolkit::Rectangle{-10000, -10000, 20000, 20000})) << "the harness's viewport: " << t.text.content;
  }
  EXPECT_EQ(seen, "100 1k 10k ~ ");
}

TEST(ToneCurves, OnlyASingleCurveIsTintedUnderneath) {
  using Plot = ToneCurves<int>;
  const auto tints = [](const toolkit::render::DisplayList& list) {
    std::size_t n = 0;
    for (const auto& q : commands_of<toolkit::render::cmd::Quad>(list)) {
      const Color* c = std::get_if<Color>(&q.background);
      n += c && c->a == 0.12f;
    }
    return n;
  };
  // 0 dB over a 100-px-wide plot: every column more than 0.5 px above the bottom.
  LeafHarness<int> one(Plot({{{0, 0}, "flat", ACCENT}}), {0, 0, 116, 80});
  EXPECT_EQ(tints(one.draw()), 100u);
  LeafHarness<int> two(Plot({{{0, 0}, "a", ACCENT}, {{-3, -3}, "b", TEXT}}), {0, 0, 116, 80});
  EXPECT_EQ(tints(two.draw()), 0u);
  // At the bottom edge nothing is tinted.
  LeafHarness<int> floor(Plot({{{-60, -60}, "low", ACCENT}}), {0, 0, 116, 80});
  EXPECT_EQ(tints(floor.draw()), 0u);
}

}  // namespace
}  // namespace palewick::widgets
