// The metric helpers and their per-thread scale, the display axes, colour
// mixing, and the looks and pick-list messages whose rules are not plain
// constants.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "framework/params/int_param.h"
#include "palewick/labels.h"
#include "palewick/metrics.h"
#include "palewick/styles.h"
#include "support.h"

namespace palewick {
namespace {

// Each case gets its own UiScaleScope, so every metric is read at that scale alone: 6 at 1.25 is
// 7.5 and rounds to 8, 4 at 1.125 is 4.5 and rounds to 5, and 10 at 1.25 is 12.5 and rounds to 13.
TEST(Metrics, PxRoundsTheScaledSizeHalfAwayFromZero) {
  struct Case {
    float scale;
    float (*metric)();
    float expected;
  };
  const Case cases[] = {{1.0f, px8, 8}, {1.75f, px8, 14}, {1.25f, px6, 8}, {1.125f, px4, 5}, {1.25f, px10, 13}};
  for (const Case& c : cases) {
    UiScaleScope scope(c.scale);
    EXPECT_EQ(c.metric(), c.expected) << "at " << c.scale;
  }
  // This scope stays open to the end of the test, so px(-3) is scaled by 1.5.
  UiScaleScope scope(1.5f);
  EXPECT_EQ(px(-3), -5);  // -4.5 rounds away from zero
}

// The spawned thread reads 1.0 while this thread holds 1.5, so the scale is kept per thread. A NaN
// scope reads as 1.0, and closing it brings back the outer 1.5 rather than the default.
TEST(Metrics, TheScaleIsPerThreadAndRestoredAfterAView) {
  EXPECT_EQ(ui_scale(), 1.0f);
  {
    UiScaleScope outer(1.5f);
    float other_thread = 0;
    std::thread([&] { other_thread = ui_scale(); }).join();
    EXPECT_EQ(other_thread, 1.0f);
    {
      UiScaleScope inner(NAN);
      EXPECT_EQ(ui_scale(), 1.0f);
    }
    EXPECT_EQ(ui_scale(), 1.5f);
  }
  EXPECT_EQ(ui_scale(), 1.0f);
}

// The expected zoom is the smaller of the two size ratios, held between 1 and 1.75. For 2200 x
// 1400 both ratios are 2, which is held to 1.75. For 1650 x 700 the height ratio of 1 wins. A zero
// base width, NaN in both sizes or infinity in both gives 1. A NaN width alone leaves the height's
// 1.25 to decide.
TEST(Metrics, FitZoomFitsTheBaseSizeBetweenOneAndOneAndThreeQuarters) {
  struct Case {
    float w, h, bw, bh, expected;
  };
  const Case cases[] = {
      {1100, 700, 1100, 700, 1.0f},  {2200, 1400, 1100, 700, 1.75f}, {1650, 700, 1100, 700, 1.0f},
      {500, 300, 1100, 700, 1.0f},   {1500, 700, 0, 700, 1.0f},      {1375, 875, 1100, 700, 1.25f},
      {NAN, 875, 1100, 700, 1.25f},  {NAN, NAN, 1100, 700, 1.0f},    {INFINITY, INFINITY, 1100, 700, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(fit_zoom(c.w, c.h, c.bw, c.bh), c.expected) << c.w << " x " << c.h << " on " << c.bw;
  }
}

// Zero, negative and NaN scales leave the stored 1.25 as it was. 0.75 lies below fit_zoom's range
// and is still stored, so the guard does not clamp to that range.
TEST(Metrics, ScaleFactorGuardTakesOnlyPositiveScales) {
  framework::EditorWindowState window(1100, 700, 1.25f);
  for (float bad : {0.0f, -1.0f, NAN}) scale_factor_guard(window, bad);
  EXPECT_EQ(window.scale.load(), 1.25f);
  scale_factor_guard(window, 0.75f);
  EXPECT_EQ(window.scale.load(), 0.75f);
}

// 632.46 is the geometric mean of 20 and 20000, so the frequency axis is logarithmic over that
// span. The level axis runs downward, with +6 dB at 0 and -48 dB at 1, and -21 dB lies halfway.
// Inputs outside either span, NaN, 0 Hz and minus infinity all land on an end.
TEST(Axes, FrequencyAndLevelMapOntoTheUnitAndClamp) {
  struct Case {
    float (*axis)(float);
    float in, out;
  };
  const Case cases[] = {
      {freq_to_unit, 20, 0},    {freq_to_unit, 632.46f, 0.5f}, {freq_to_unit, 20000, 1}, {freq_to_unit, 5, 0},
      {freq_to_unit, 40000, 1}, {freq_to_unit, NAN, 0},        {freq_to_unit, 0, 0},     {db_to_unit, 6, 0},
      {db_to_unit, -21, 0.5f},  {db_to_unit, -48, 1},          {db_to_unit, 12, 0},      {db_to_unit, -INFINITY, 1},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.axis(c.in), c.out, 1e-5f) << c.in;
}

// Mix factors below 0, above 1 and NaN give the end colours. Alpha mixes like the colour channels,
// so at 0.25 both r and a go from 0 to 0.25.
TEST(Palette, LerpColorClampsItsMixAndMixesAlpha) {
  constexpr Color a{0, 0.5f, 1, 0}, b{1, 0.5f, 0, 1};
  EXPECT_EQ(lerp_color(a, b, -1), a);
  EXPECT_EQ(lerp_color(a, b, 2), b);
  EXPECT_EQ(lerp_color(a, b, NAN), a);
  const Color mid = lerp_color(a, b, 0.25f);
  EXPECT_FLOAT_EQ(mid.r, 0.25f);
  EXPECT_FLOAT_EQ(mid.a, 0.25f);
  // The well's top colour is WELL mixed towards black, #050506 to the byte.
  EXPECT_EQ(std::lround(WELL_TOP.r * 255), 5);
  EXPECT_EQ(std::lround(WELL_TOP.b * 255), 6);
}

TEST(Looks, AnOpenPickListLooksTheSameHoveredOrNot) {
  using Kind = toolkit::PickListStatus::Kind;
  const toolkit::PickListLook open = pick_list_style({Kind::Opened, false});
  const toolkit::PickListLook open_hovered = pick_list_style({Kind::Opened, true});
  EXPECT_EQ(open.background, open_hovered.background);
  EXPECT_EQ(open.border, open_hovered.border);
  EXPECT_EQ(open.background, toolkit::Background(sunken_gradient()));
  // The accent frames hovered and open lists at alpha 0.6, whatever alpha it comes with.
  const toolkit::PickListLook hovered = pick_list_style({Kind::Hovered, false}, ACCENT.with_alpha(0.2f));
  EXPECT_EQ(hovered.border.color, ACCENT.with_alpha(0.6f));
  // An active list that is not hovered is framed in RULE_DARK, not in the accent.
  EXPECT_EQ(pick_list_style({Kind::Active, false}).border.color, RULE_DARK);
}

// Pressed gives the sunken gradient whether the button is on or off. When hovered, an on button
// gets the drop shadow and an off one the hover tint.
TEST(Looks, TheSyncButtonIsSunkenWhilePressedWhetherOnOrOff) {
  using toolkit::ButtonStatus;
  for (bool on : {false, true}) {
    EXPECT_EQ(sync_button_style(ButtonStatus::Pressed, on).background, toolkit::Background(sunken_gradient()));
  }
  EXPECT_EQ(sync_button_style(ButtonStatus::Hovered, true).shadow, DROP_SHADOW);
  EXPECT_EQ(sync_button_style(ButtonStatus::Hovered, false).background, toolkit::Background(HOVER_TINT));
  EXPECT_EQ(sync_button_style(ButtonStatus::Disabled, false).text_color, TEXT_DIM);
}

// Choice 3 in the range 1 to 4 normalises as (3 - 1) / (4 - 1) = 2/3. -5 lies below the range and
// gives 0. A one-entry choice has a zero-width range, where a plain division would be 0/0.
TEST(PickListMessages, AChoiceBecomesOneSetOnce) {
  framework::IntParam voices("Chorus Voices", 1, framework::IntRange{1, 4});
  const ParamEdit edit = choice_edit(voices)(3);
  EXPECT_EQ(edit.tag, ParamEdit::Tag::SetOnce);
  EXPECT_FLOAT_EQ(edit.normalized, 2.0f / 3.0f);
  EXPECT_EQ(edit.param.param, &voices);
  EXPECT_EQ(choice_edit(voices)(-5).normalized, 0.0f);
  tolvanel::test::FakeParam single = tolvanel::test::FakeParam::choice({"only"}, 0);
  EXPECT_EQ(choice_edit(single)(0).normalized, 0.0f);  // never NaN
}

// The factor is multiplied by 100 and printed with no decimals and a percent sign.
TEST(PickListMessages, ZoomFactorsReadAsWholePercentages) {
  EXPECT_EQ(Percent{0.5f}.text(), "50%");
  EXPECT_EQ(Percent{0.9f}.text(), "90%");
  EXPECT_EQ(Percent{1.25f}.text(), "125%");
}

// The label is laid out within 300 x 40 limits. The rule starts 8 px past the text's right edge
// and ends at 300. It is 1 px high and sits within half a pixel of the text's vertical centre.
TEST(Labels, ASectionLabelIsItsTextAndARuleAcrossTheRest) {
  toolkit::Element<int> label = section_label<int>("VIBRATO");
  toolkit::Tree tree = toolkit::make_tree(label.widget());
  toolkit::Node node = label->layout(tree, toolkit::testing::fonts(), toolkit::Limits{{0, 0}, {300, 40}});
  node.finalize();
  ASSERT_EQ(node.children().size(), 2u);
  const toolkit::Rectangle text = node.children()[0].bounds(), rule = node.children()[1].bounds();
  EXPECT_EQ(rule.x, text.right() + 8);
  EXPECT_EQ(rule.right(), 300);
  EXPECT_EQ(rule.height, 1);
  EXPECT_NEAR(rule.center().y, text.center().y, 0.5f);
}

}  // namespace
}  // namespace palewick
