// The two parameter sliders: the track geometry, press, drag and fine drag,
// resets and the click series, drags outside the widget, the disabled slider,
// and what they draw.

#include <gtest/gtest.h>

#include "framework/params/float_param.h"
#include "palewick/gesture.h"
#include "palewick/widgets/sliders.h"
#include "support.h"
#include "support/canvas.h"

namespace palewick::widgets {
namespace {

using namespace tolvanel::test;
using framework::FloatParam;
using framework::FloatRange;
using toolkit::render::cmd::Quad;

// Applies the harness's edits to the parameters, as the editor and the host do.
void apply(LeafHarness<ParamEdit>& h) {
  RecordingContext host;
  for (const ParamEdit& e : h.messages) dispatch_param_edit(host, e);
}

class ParamSliderTest : public ::testing::Test {
 protected:
  FloatParam level{"Slider 8'", 0.0f, FloatRange::linear(0, 8)};
  // 200 px high at (0, 100): the travel runs from y 121 to 278.
  LeafHarness<ParamEdit> h{ParamSlider(level).label("8'"), {0, 100, 48, 200}};
};

TEST_F(ParamSliderTest, TheTravelRunsFromTheValueRowToTheLabelRow) {
  const SliderTrack track = param_slider_track(h.bounds());
  EXPECT_EQ(track.start, 121);
  EXPECT_EQ(track.length, 157);
  struct Case {
    float y, normalized;
  };
  for (const Case c : {Case{121, 1}, Case{278, 0}, Case{199.5f, 0.5f}, Case{90, 1}, Case{400, 0}}) {
    EXPECT_FLOAT_EQ(track_position(track, {24, c.y}), c.normalized) << c.y;
  }
  EXPECT_EQ(track_position(param_slider_track({0, 0, 48, 30}), {24, 10}), 0.0f);  // no travel at all
}

TEST_F(ParamSliderTest, APressJumpsAndTheDragGoesOnOutsideUntilTheRelease) {
  h.send(move(24, 121));
  EXPECT_TRUE(h.send(press()).captured);
  ASSERT_EQ(tags(h.messages), "BS");
  EXPECT_EQ(h.messages[1].normalized, 1.0f);
  apply(h);
  h.take();
  EXPECT_TRUE(h.send(move(200, 278)).captured);  // far right of the slider: still dragging
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Pointer);
  EXPECT_TRUE(h.widget().is_dragging(h.tree));
  EXPECT_TRUE(h.send(release()).captured);
  ASSERT_EQ(tags(h.messages), "SE");
  EXPECT_EQ(h.messages[0].normalized, 0.0f);
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
  EXPECT_FALSE(h.send(release()).captured);
  EXPECT_FALSE(h.send(wheel(3)).captured);
}

TEST_F(ParamSliderTest, ShiftDragsFinelyFromTheStoredValueAndLettingGoContinues) {
  level.set_plain_value(4.0f);
  h.send(modifiers(true));
  h.send(move(24, 278));
  h.send(press());
  EXPECT_EQ(tags(h.take()), "B");  // no jump to the bottom
  h.send(move(24, 121));           // the whole travel upwards
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_FLOAT_EQ(h.messages[0].normalized, 0.6f);
  apply(h);
  h.take();
  h.send(modifiers(false));  // the cursor stands at the top: no jump there
  EXPECT_TRUE(h.messages.empty());
  h.send(move(24, 121 + 15.7f));
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_FLOAT_EQ(h.messages[0].normalized, 0.5f);
}

TEST_F(ParamSliderTest, ADoubleClickOrCtrlResetsButAThirdQuickPressDrags) {
  level.set_plain_value(6.0f);
  h.send(move(24, 200));
  h.send(press());
  apply(h);
  h.send(release());
  h.take();
  h.send(press());  // the double click
  ASSERT_EQ(tags(h.messages), "BSE");
  EXPECT_EQ(h.messages[1].normalized, 0.0f);
  EXPECT_FALSE(h.widget().is_dragging(h.tree));
  apply(h);
  h.take();
  h.send(release());
  h.send(press());  // a triple: a plain press again, which drags
  EXPECT_EQ(tags(h.take()), "BS");
  EXPECT_TRUE(h.widget().is_dragging(h.tree));
  h.send(release());
  h.take();

  level.set_plain_value(0.0f);  // at the default: a reset is only Begin and End
  h.send(modifiers(false, true));
  h.send(move(24, 130));
  h.send(press());
  EXPECT_EQ(tags(h.take()), "BE");
  EXPECT_FALSE(h.widget().is_dragging(h.tree));
}

TEST(ParamSlider, ASteppedParameterSendsASetOnlyAtANewStep) {
  FloatParam steps("Steps", 0.0f, FloatRange::linear(0, 4), {.step_size = 1});
  LeafHarness<ParamEdit> h(ParamSlider(steps), {0, 0, 48, 200});
  h.send(move(24, 178));
  h.send(press());
  for (float y : {170.0f, 165.0f, 160.0f, 140.0f, 135.0f}) h.send(move(24, y));  // 0.05 .. 0.27 of the travel
  h.send(release());
  ASSERT_EQ(tags(h.messages), "BSSE");  // the move to 140 reaches step 1; 135 stays on it
  EXPECT_EQ(h.messages[1].normalized, 0.25f);
}

TEST_F(ParamSliderTest, TheHandleFollowsTheShownValueAndTheGripFollowsItsLightness) {
  level.set_modulation_offset(0.5f);  // shows 4 of 8, stores 0
  const float p = 121 + 0.5f * 157;
  const auto quads = commands_of<Quad>(h.draw());
  // Well (3 quads), fill, handle (2), top edge, grip (2).
  ASSERT_EQ(quads.size(), 9u);
  EXPECT_EQ(quads[3].quad.bounds, (toolkit::Rectangle{22, p - 2, 4, 278 - p + 4}));
  EXPECT_EQ(quads[4].quad.bounds, (toolkit::Rectangle{12, p - 6, 24, 12}));
  EXPECT_EQ(std::get<Color>(quads[7].background), (Color{0, 0, 0, 0.5f}));
  EXPECT_EQ(std::get<Color>(quads[8].background), (Color{1, 1, 1, 0.3f}));
  EXPECT_EQ(texts(h.draw()), (std::vector<std::string>{"4.00", "8'"}));

  EXPECT_TRUE(slider_handle_look(SliderStatus::Idle, Color{0.9f, 0.9f, 0.8f, 1}).light);
  const SliderHandleLook dark = slider_handle_look(SliderStatus::Idle, Color{0.2f, 0.3f, 0.6f, 1});
  EXPECT_FALSE(dark.light);
  EXPECT_EQ(dark.width, 26);
  LeafHarness<ParamEdit> coloured(ParamSlider(level).handle_color({0.2f, 0.3f, 0.6f, 1}), {0, 0, 48, 200});
  EXPECT_EQ(commands_of<Quad>(coloured.draw()).size(), 8u);  // a single light grip line
}

TEST_F(ParamSliderTest, PixelsShowTheFillBelowTheHandleOnly) {
  level.set_plain_value(4.0f);
  LeafHarness<ParamEdit> at_origin(ParamSlider(level), {0, 0, 48, 200});
  Canvas c(48, 200);
  c.paint(at_origin.draw(), WINDOW_BG);
  EXPECT_GT(c.at(24, 150).r, 200);  // lit, in the accent
  EXPECT_LT(c.at(24, 40).r, 40);    // the unlit track above
}

// ---- ModPageSlider ----

TEST(ModPageSlider, LaysOutTwelveHighUnlessItsHeightIsFixed) {
  FloatParam amount("Mod 1 Amt", 0.0f, FloatRange::linear(-1, 1));
  LeafHarness<ParamEdit> loose(ModPageSlider(amount).height(toolkit::Length::fill()), {0, 0, 180, 40});
  EXPECT_EQ(loose.bounds(), (toolkit::Rectangle{0, 0, 180, 12}));
  LeafHarness<ParamEdit> fixed(ModPageSlider(amount).height(toolkit::px(20)), {0, 0, 180, 40});
  EXPECT_EQ(fixed.bounds().height, 20);
  LeafHarness<ParamEdit> squeezed(ModPageSlider(amount).height(toolkit::px(20)), {0, 0, 180, 8});
  EXPECT_EQ(squeezed.bounds().height, 8);
}

TEST(ModPageSlider, AtTheMiddleTheFillIsFourPixelsWideAtTheCentre) {
  FloatParam amount("Mod 1 Amt", 0.0f, FloatRange::linear(-1, 1));
  LeafHarness<ParamEdit> h(ModPageSlider(amount), {0, 0, 112, 12});
  const auto quads = commands_of<Quad>(h.draw());
  EXPECT_EQ(quads[3].quad.bounds, (toolkit::Rectangle{54, 4, 4, 4}));
  EXPECT_EQ(std::get<Color>(quads[3].background), ACCENT);
  amount.set_plain_value(1.0f);
  EXPECT_EQ(commands_of<Quad>(h.draw())[3].quad.bounds, (toolkit::Rectangle{54, 4, 54, 4}));
}

TEST(ModPageSlider, BecomingDisabledMidDragEndsTheGestureOnTheRebuild) {
  FloatParam amount("Mod 1 Amt", 0.0f, FloatRange::linear(-1, 1));
  take_abandoned_gesture_ends();
  LeafHarness<ParamEdit> h(ModPageSlider(amount), {0, 0, 112, 12});
  h.send(move(81, 6));  // three quarters of the track
  h.send(press());
  ASSERT_EQ(tags(h.take()), "BS");
  h.rebuild(ModPageSlider(amount).disabled());
  EXPECT_EQ(tags(take_abandoned_gesture_ends()), "E");
  EXPECT_FALSE(h.send(move(90, 6)).captured);
  EXPECT_TRUE(h.take().empty());
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Idle);
  EXPECT_FALSE(h.widget().is_dragging(h.tree));
  h.send(release());
  h.send(press());
  EXPECT_TRUE(h.messages.empty());
  // Disabled: faded, the fill in the track colour, no drag border.
  const auto quads = commands_of<Quad>(h.draw());
  EXPECT_EQ(std::get<Color>(quads[3].background), TRACK);
  EXPECT_EQ(quads.size(), 6u);
}

TEST(ModPageSlider, AFineDragMovesATenthOfTheRangePerTrackLength) {
  FloatParam amount("Mod 1 Amt", 0.0f, FloatRange::linear(-1, 1));
  LeafHarness<ParamEdit> h(ModPageSlider(amount), {0, 0, 112, 12});
  h.send(modifiers(true));
  h.send(move(20, 6));
  h.send(press());
  h.send(move(120, 6));  // the whole track (100 px), beyond the widget's end
  ASSERT_EQ(tags(h.messages), "BS");
  EXPECT_FLOAT_EQ(h.messages[1].normalized, 0.6f);
  h.send(release());
  EXPECT_EQ(tags(h.messages), "BSE");
}

}  // namespace
}  // namespace palewick::widgets
