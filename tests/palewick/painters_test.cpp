// The surface painters and the canvas helpers: the quads, stops and frames
// they record, and a few pixels of what the Cairo back end makes of them.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "palewick/canvas.h"
#include "palewick/painters.h"
#include "support.h"
#include "support/canvas.h"

namespace palewick {
namespace {

using toolkit::Gradient;
using toolkit::render::cmd::Geometry;
using toolkit::render::cmd::Quad;
using toolkit::render::DisplayList;
using tolvanel::test::Canvas;
using tolvanel::test::commands_of;
using tolvanel::test::luma;

constexpr float kPi = std::numbers::pi_v<float>;

// std::get throws std::bad_variant_access when the quad's background is not a Gradient, so a
// painter that records a flat colour fails the test with an exception rather than an assertion.
Gradient gradient_of(const Quad& q) { return std::get<Gradient>(q.background); }

TEST(Painters, TheInnerShadowFadesOutWithinThreePixelsOrHalfTheHeight) {
  struct Case {
    float height, fade;
  };
  // The expected fade offset is three pixels over the height, capped at 0.5. At height 30, 3/30
  // gives 0.1. At height 4, 3/4 = 0.75 is capped to 0.5. At height 6, 3/6 lands exactly on the
  // cap, and at height 0.5 the cap holds again.
  for (const Case c : {Case{4, 0.5f}, Case{30, 0.1f}, Case{0.5f, 0.5f}, Case{6, 0.5f}}) {
    DisplayList list;
    Renderer r(list);
    paint_inner_shadow(r, {0, 0, 20, c.height}, 2, 1);
    const Gradient g = gradient_of(commands_of<Quad>(list).at(0));
    ASSERT_EQ(g.stops.count, 2);
    EXPECT_FLOAT_EQ(g.stops.stops[1].offset, c.fade) << c.height;
    EXPECT_EQ(g.stops.stops[1].color.a, 0.0f);
  }
}

TEST(Painters, AWellsHighlightLiesUnderItsBottomBetweenTheCorners) {
  DisplayList list;
  Renderer r(list);
  // With width 10 and two corners of 8, the span between the corners is 10 - 16, below zero. The
  // highlight shrinks to width 0 at the well's horizontal centre, 100 + 10/2 = 105.
  paint_well(r, {100, 20, 10, 30}, 8, 1);  // narrower than its two corners
  paint_well(r, {0, 0, 40, 6}, 3, 0.5f);
  const auto quads = commands_of<Quad>(list);
  // Each well records three quads, and the highlight is the third of each, so the two wells'
  // highlights sit at indices 2 and 5.
  ASSERT_EQ(quads.size(), 6u);
  EXPECT_EQ(quads[2].quad.bounds, (toolkit::Rectangle{105, 50, 0, 1}));
  // The second well's highlight starts one corner in (x = 3) and spans 40 - 2·3 = 34. It sits at y
  // = 0 + 6, directly under the bottom edge, and is one pixel tall.
  EXPECT_EQ(quads[5].quad.bounds, (toolkit::Rectangle{3, 6, 34, 1}));
  EXPECT_FLOAT_EQ(std::get<Color>(quads[5].background).a, 0.035f);
}

TEST(Painters, RaisedAlphaScalesItsColoursAndItsShadow) {
  DisplayList list;
  Renderer r(list);
  paint_raised(r, {0, 0, 30, 10}, 3, RAISED_TOP, RAISED_BOTTOM.with_alpha(0.5f), 0.35f);
  const auto quads = commands_of<Quad>(list);
  ASSERT_EQ(quads.size(), 2u);
  // 0.1575 is 0.45 × 0.35, the shadow's alpha scaled by the painter's alpha argument.
  EXPECT_FLOAT_EQ(quads[0].quad.shadow.color.a, 0.1575f);
  EXPECT_EQ(quads[0].quad.shadow.offset, (toolkit::Vector{0, 1}));
  const Gradient body = gradient_of(quads[0]);
  EXPECT_FLOAT_EQ(body.stops.stops[0].color.a, 0.35f);
  // The bottom colour was given alpha 0.5, and 0.5 × 0.35 = 0.175.
  EXPECT_FLOAT_EQ(body.stops.stops[1].color.a, 0.175f);
  const Gradient sheen = gradient_of(quads[1]);
  // The sheen has four stops, and its two inner stops sit a tenth in from each end.
  ASSERT_EQ(sheen.stops.count, 4);
  EXPECT_FLOAT_EQ(sheen.stops.stops[1].offset, 0.1f);
  EXPECT_FLOAT_EQ(sheen.stops.stops[2].offset, 0.9f);
  // Only the body quad casts the shadow; the sheen quad's shadow is fully transparent.
  EXPECT_EQ(quads[1].quad.shadow.color.a, 0.0f);
}

TEST(Painters, HairlinesAreCentredOnTheirCoordinate) {
  DisplayList list;
  Renderer r(list);
  fill_hline(r, LINE, 2, 10, 50);
  fill_vline(r, LINE, 7, 1, 20);
  const auto quads = commands_of<Quad>(list);
  // The horizontal hairline at y = 10 covers 9.5 to 10.5, so the one-pixel quad is centred on the
  // coordinate. It starts at x = 2 and runs 50 long.
  EXPECT_EQ(quads[0].quad.bounds, (toolkit::Rectangle{2, 9.5f, 50, 1}));
  // The vertical hairline at x = 7 covers 6.5 to 7.5 and runs 20 down from y = 1.
  EXPECT_EQ(quads[1].quad.bounds, (toolkit::Rectangle{6.5f, 1, 1, 20}));
}

// Light from above: the raised surface is lighter at the top than at the
// bottom, its shadow darkens the pixel under it, and the well's highlight
// shows just under the well.
TEST(Painters, PixelsShowLightFromAbove) {
  DisplayList list;
  Renderer r(list);
  fill_rect(r, {0, 0, 80, 60}, SURFACE);
  paint_raised(r, {10, 10, 40, 20}, 4, TEXT, TRACK, 1);
  paint_well(r, {10, 40, 40, 10}, 3, 1);
  Canvas c(80, 60);
  c.paint(list);
  // The raised rectangle spans rows 10 to 30, so row 12 samples its top and row 27 its bottom. The
  // top must be brighter by more than 60 luma.
  EXPECT_GT(luma(c.at(30, 12)), luma(c.at(30, 27)) + 60);
  EXPECT_LT(luma(c.at(30, 30)), luma(c.at(30, 34)));  // the shadow under the surface
  EXPECT_GT(luma(c.at(30, 50)), luma(c.at(30, 52)));  // the highlight under the well
}

TEST(Canvas, ArcAnglesRunClockwiseFromTwelveOClock) {
  DisplayList list;
  Renderer r(list);
  fill_rect(r, {0, 0, 40, 40}, Color::BLACK);
  // Angle 0 is twelve o'clock and angles grow clockwise, so π/2 is three o'clock. The end is given
  // before the start and still draws the short quarter.
  stroke_arc(r, Color::WHITE, 20, 20, 12, kPi / 2, 0, 3);  // 12 o'clock to 3 o'clock, ends swapped
  Canvas c(40, 40);
  c.paint(list);
  EXPECT_GT(luma(c.at(20, 8)), 200);   // 12 o'clock
  EXPECT_GT(luma(c.at(32, 20)), 200);  // 3 o'clock
  // The pixel (28, 11) lies about 12 px from the centre, between twelve and three o'clock.
  EXPECT_GT(luma(c.at(28, 11)), 200);  // between them
  EXPECT_LT(luma(c.at(20, 32)), 40);   // 6 o'clock stays dark
  EXPECT_LT(luma(c.at(8, 20)), 40);    // 9 o'clock stays dark
}

TEST(Canvas, AFullArcIsTheSameWhicheverEndComesFirst) {
  DisplayList a, b;
  Renderer ra(a), rb(b);
  stroke_arc(ra, TEXT, 10, 10, 5, 2 * kPi, 0, 1);
  stroke_arc(rb, TEXT, 10, 10, 5, 0, 2 * kPi, 1);
  // Only the first primitive's path of each recorded geometry is compared, op by op.
  const auto pa = commands_of<Geometry>(a).at(0).geometry.data()->primitives.at(0).path.ops();
  const auto pb = commands_of<Geometry>(b).at(0).geometry.data()->primitives.at(0).path.ops();
  ASSERT_EQ(pa.size(), pb.size());
  for (std::size_t i = 0; i < pa.size(); ++i) {
    EXPECT_EQ(pa[i].d, pb[i].d);
    EXPECT_EQ(pa[i].e, pb[i].e);
  }
}

TEST(Canvas, StrokesOpenTheirFrameAroundTheStrokeAndNothingForNoPoints) {
  DisplayList list;
  Renderer r(list);
  stroke_polyline(r, {}, TEXT, 2);
  // An empty point list records no command at all, not an empty frame.
  EXPECT_TRUE(list.commands.empty());
  stroke_polyline(r, {{10, 20}, {30, 5}, {25, 40}}, TEXT, 2);
  stroke_line(r, TEXT, 5, 5, 1, 9, 1.5f);
  stroke_polyline_closed(r, {50, 50}, 10, TEXT, 1);
  const auto frames = commands_of<Geometry>(list);
  ASSERT_EQ(frames.size(), 3u);
  // The points span x 10 to 30 and y 5 to 40. The frame grows by the stroke width of 2 on every
  // side, giving {8, 3, 20 + 4, 35 + 4}.
  EXPECT_EQ(frames[0].geometry.data()->bounds, (toolkit::Rectangle{8, 3, 24, 39}));
  // The line from (5, 5) to (1, 9) spans x 1 to 5 and y 5 to 9. Growing it by the width of 1.5
  // gives {-0.5, 3.5, 7, 7}.
  EXPECT_EQ(frames[1].geometry.data()->bounds, (toolkit::Rectangle{-0.5f, 3.5f, 7, 7}));
  EXPECT_EQ(frames[2].geometry.data()->primitives[0].path.ops().size(), 49u);
}

TEST(Canvas, TextWidthCountsCharactersNotBytes) {
  // 16.2 = 3 characters × 0.6 × size 9, so the width is a fixed fraction of the size per
  // character.
  EXPECT_FLOAT_EQ(text_width("10k", 9), 16.2f);
  // 18 = 3 × 0.6 × 10. Counting the six bytes would give 36.
  EXPECT_FLOAT_EQ(text_width("\xc3\xa4\xc3\xb6\xc3\xbc", 10), 18.0f);  // three two-byte characters
  EXPECT_EQ(text_width("", 11), 0.0f);
}

TEST(Canvas, ALabelIsOneLineCentredOnItsY) {
  DisplayList list;
  Renderer r(list);
  draw_label(r, "Feedback", GEIST, toolkit::HAlign::Right, TEXT_DIM, 10, 40, 12, {0, 0, 100, 100});
  const auto t = commands_of<toolkit::render::cmd::Text>(list).at(0);
  EXPECT_EQ(t.text.align_y, toolkit::VAlign::Center);
  EXPECT_EQ(t.text.align_x, toolkit::HAlign::Right);
  EXPECT_EQ(t.text.bounds, (toolkit::Size{400, 14}));
  // Centring vertically keeps the given (40, 12) as the text's anchor, so the label is not shifted
  // by half its height.
  EXPECT_EQ(t.position, (toolkit::Point{40, 12}));
}

}  // namespace
}  // namespace palewick
