// Parameter edits: emitting only real changes, resets, tempo divisions, the
// editor's dispatch, and the sliders' drag arithmetic.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/params/float_param.h"
#include "framework/params/int_param.h"
#include "palewick/slider_drag.h"
#include "support.h"

namespace palewick {
namespace {

using framework::FloatParam;
using framework::FloatRange;
using tolvanel::test::FakeParam;
using tolvanel::test::RecordingContext;

TEST(SetParamNormalized, SendsTheSnappedValueOnlyWhenThePlainValueChanges) {
  struct Case {
    const char* what;
    float input;
    const char* tags;
    float sent;
  };
  // The range 0 to 4 with step 1 puts steps at normalized multiples of 0.25. 0.1 maps to plain 0.4
  // and snaps back to 0, the current value, so nothing is sent. 0.2 maps to 0.8 and snaps to 1,
  // which is sent as 0.25.
  const Case cases[] = {
      {"snaps back onto the current step", 0.1f, "", 0},
      {"reaches the next step", 0.2f, "S", 0.25f},
      {"below 0 is clamped onto the current value", -0.5f, "", 0},
      {"above 1 is clamped to the top", 1.7f, "S", 1.0f},
      {"NaN sends nothing", NAN, "", 0},
  };
  FloatParam steps("Steps", 0.0f, FloatRange::linear(0, 4), {.step_size = 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ParamEdit> out;
    set_param_normalized(out, steps, c.input);
    ASSERT_EQ(tags(out), c.tags);
    if (!out.empty()) {
      // The value sent is the normalized form of the snapped plain value, not the raw input.
      EXPECT_FLOAT_EQ(out[0].normalized, c.sent);
      EXPECT_EQ(out[0].param.param, &steps);
      EXPECT_EQ(out[0].param.kind, framework::ParamKind::Float);
    }
  }
}

// Edits compare with the value the user set, not with the modulated one shown.
TEST(SetParamNormalized, ComparesWithTheUnmodulatedValue) {
  // The range 0 to 10 has no step size, so snapped_plain leaves 0.5 at plain 5 unrounded.
  FloatParam depth("Depth", 0.0f, FloatRange::linear(0, 10));
  depth.set_modulation_offset(0.5f);  // shows 5
  std::vector<ParamEdit> out;
  set_param_normalized(out, depth, 0.5f);
  EXPECT_EQ(tags(out), "S");
  out.clear();
  set_param_normalized(out, depth, 0.0f);
  // The stored value is 0, so asking for 0 is no change even though the display shows 5.
  EXPECT_EQ(tags(out), "");
  EXPECT_EQ(snapped_plain(depth, 0.5f), 5.0f);
}

TEST(SetParamNormalized, ANotANumberValueCountsAsDifferent) {
  // The current value is NaN, which compares unequal with every value, so any request counts as a
  // change.
  FakeParam broken = FakeParam::floating(0, 1, NAN);
  std::vector<ParamEdit> out;
  set_param_normalized(out, broken, 0.25f);
  EXPECT_EQ(tags(out), "S");
}

TEST(ResetParam, BeginsAndEndsAndSetsOnlyAwayFromTheDefault) {
  FloatParam gain("Gain", 2.0f, FloatRange::linear(0, 8), {.step_size = 0.5f});
  std::vector<ParamEdit> out;
  // A reset at the default still wraps the gesture in a begin and an end, with no set between
  // them.
  reset_param(out, gain);
  EXPECT_EQ(tags(out), "BE");

  gain.set_modulation_offset(0.25f);  // shown away from the default, stored at it
  out.clear();
  reset_param(out, gain);
  EXPECT_EQ(tags(out), "BE");

  gain.set_plain_value(6.0f);
  out.clear();
  reset_param(out, gain);
  ASSERT_EQ(tags(out), "BSE");
  // The default 2 on the range 0 to 8 normalizes to 2/8 = 0.25.
  EXPECT_FLOAT_EQ(out[1].normalized, 0.25f);
}

TEST(StepIndices, ASingleValueNormalizesToZero) {
  FakeParam single = FakeParam::choice({"only"}, 0);
  // With one value there is no spacing between steps to divide by, so the only index normalizes to
  // 0. Every input maps back to index 0.
  EXPECT_EQ(normalized_of(single, 0), 0.0f);
  EXPECT_EQ(index_of(single, 0.8f), 0);
  framework::IntParam voices("Voices", 1, framework::IntRange{1, 4});
  EXPECT_FLOAT_EQ(normalized_of(voices, 3), 2.0f / 3.0f);
  // Voices 1 to 4 have three steps, so 0.5 × 3 = 1.5, which rounds to 2, giving 1 + 2 = 3. Index 3
  // normalizes to (3 - 1)/3.
  EXPECT_EQ(index_of(voices, 0.5f), 3);  // 1 + round(1.5), halves away from zero
  // 9 lies past the top, so it is clamped to 1.
  EXPECT_EQ(normalized_of(voices, 9), 1.0f);
}

TEST(SyncDivision, IndicesOutsideTheDivisionsCountAsOff) {
  // A choice of 16 whose last three indices are no division.
  FakeParam sync = FakeParam::choice(std::vector<std::string>(16, "d"), 14);
  std::vector<ParamEdit> out;
  // Index 14 is current, and both it and 15 count as off, so the division does not change and
  // nothing is sent.
  set_sync_division(out, sync, 1.0f);  // index 15: still "off"
  EXPECT_EQ(tags(out), "");
  set_sync_division(out, sync, 0.0f);  // index 0: "off" as well
  EXPECT_EQ(tags(out), "");
  // 4/15 selects index 4 of the 16, a real division, which is sent as an Enum edit.
  set_sync_division(out, sync, 4.0f / 15.0f);
  ASSERT_EQ(tags(out), "S");
  EXPECT_FLOAT_EQ(out[0].normalized, 4.0f / 15.0f);
  EXPECT_EQ(out[0].param.kind, framework::ParamKind::Enum);
}

TEST(SyncDivision, ResetReturnsToTheDefaultDivision) {
  FakeParam sync = FakeParam::choice(std::vector<std::string>(13, "d"), 0);
  std::vector<ParamEdit> out;
  reset_sync_division(out, sync);
  EXPECT_EQ(tags(out), "BE");
  sync.store(5);
  out.clear();
  reset_sync_division(out, sync);
  ASSERT_EQ(tags(out), "BSE");
  // The default is index 0, sent as normalized 0 between the begin and the end.
  EXPECT_EQ(out[1].normalized, 0.0f);
}

TEST(Dispatch, EachEditBecomesTheContextsGestureCalls) {
  FloatParam a("A", 0, FloatRange::linear(0, 1));
  RecordingContext context;
  const ParamRef ref = ParamRef::of(a);
  for (const ParamEdit& e : {ParamEdit::begin(ref), ParamEdit::set(ref, 0.25f), ParamEdit::end(ref),
                             ParamEdit::set_once(ref, 0.75f)}) {
    dispatch_param_edit(context, e);
  }
  // A set_once edit expands to a whole begin, set, end gesture of its own. That is why four edits
  // produce six calls.
  EXPECT_EQ(context.letters(), "bsebse");
  // calls[4] is the set inside the set_once gesture.
  EXPECT_EQ(context.calls[4].normalized, 0.75f);
  EXPECT_FLOAT_EQ(a.value(), 0.75f);
}

TEST(Dispatch, AListIsOneWholeGesturePerEntryInOrder) {
  FloatParam a("A", 0, FloatRange::linear(0, 1)), b("B", 0, FloatRange::linear(0, 1)), c("C", 0, FloatRange::linear(0, 1));
  RecordingContext context;
  apply_param_changes(context, {{ParamRef::of(a), 0.1f}, {ParamRef::of(b), 0.2f}, {ParamRef::of(c), 0.3f}});
  ASSERT_EQ(context.letters(), "bsebsebse");
  EXPECT_EQ(context.calls[0].param, &a);
  // Each entry is a complete gesture: calls[0] to [2] belong to a, [3] to [5] to b, and calls[7]
  // is c's set.
  EXPECT_EQ(context.calls[2].param, &a);
  EXPECT_EQ(context.calls[3].param, &b);
  EXPECT_EQ(context.calls[7].normalized, 0.3f);
  apply_param_changes(context, {});
  EXPECT_EQ(context.calls.size(), 9u);

  std::vector<ParamEdit> out;
  append_set_once(out, {{ParamRef::of(a), 0.5f}, {ParamRef::of(b), 0.6f}});
  // append_set_once only appends one O-tagged edit per entry. It dispatches nothing.
  EXPECT_EQ(tags(out), "OO");
}

// ---- Slider drags -------------------------------------------------------------

class SliderDragTest : public ::testing::Test {
 protected:
  FloatParam level{"Level", 0.0f, FloatRange::linear(0, 100)};
  SliderDrag drag;
  std::vector<ParamEdit> out;
  // The vertical slider's track: 200 px, top is the maximum.
  void press(bool fine, float y) { slider_press(drag, out, level, fine, {0, y}, 1 - y / 200); }
  void move(bool fine, float y) { slider_drag_vertical(drag, out, level, fine, {0, y}, 1 - y / 200, 200, -1); }
  float last() const { return out.back().normalized; }
  // Set edits are written back into the parameter, so the next drag step starts from the value
  // reached.
  void apply() {
    for (const ParamEdit& e : out)
      if (e.tag == ParamEdit::Tag::Set) level.set_normalized_value(e.normalized);
  }
};

TEST_F(SliderDragTest, APressJumpsToTheCursor) {
  press(false, 50);
  ASSERT_EQ(tags(out), "BS");
  // y = 50 gives 1 - 50/200 = 0.75. The press itself begins the gesture and sets that value.
  EXPECT_FLOAT_EQ(last(), 0.75f);
  apply();
  move(false, 100);
  EXPECT_FLOAT_EQ(last(), 0.5f);
}

// The fine anchor starts from the value the user set, not from the modulated one.
TEST_F(SliderDragTest, AFinePressStaysAndMovesATenthPerTrackLength) {
  // Plain 40 on 0 to 100 is 0.4 normalized. The 0.3 modulation would show 0.7 but is not the
  // anchor.
  level.set_plain_value(40.0f);
  level.set_modulation_offset(0.3f);
  press(true, 50);
  EXPECT_EQ(tags(out), "B");
  // Moving from y 50 to -150 is 200 px, one track length, which adds a tenth: 0.4 + 0.1 = 0.5.
  move(true, -150);  // the whole track length upwards
  ASSERT_EQ(tags(out), "BS");
  EXPECT_FLOAT_EQ(last(), 0.5f);
}

TEST_F(SliderDragTest, LeavingFineModeContinuesFromTheValueReached) {
  level.set_plain_value(40.0f);
  press(true, 100);
  // 100 px up is half the track, so a fine move adds 0.05 and the value becomes 0.45.
  move(true, 0);  // +0.05
  apply();
  end_fine_drag(drag, 0.5f);  // the cursor stands at 0.5 of the track
  // The offset is the value reached minus the cursor's track position: 0.45 - 0.5 = -0.05.
  EXPECT_NEAR(drag.grab_offset, -0.05f, 1e-6f);
  move(false, 80);  // 20 px up from the cursor
  // The cursor at y = 80 is 1 - 80/200 = 0.6. Adding the offset gives 0.6 - 0.05 = 0.55.
  EXPECT_FLOAT_EQ(last(), 0.55f);
}

TEST_F(SliderDragTest, MovesDoNothingWithoutADragAndAZeroTrackFineMovesNothing) {
  // With no press, no drag is active, so the move emits nothing.
  move(false, 10);
  EXPECT_TRUE(out.empty());
  slider_press(drag, out, level, true, {0, 0}, 0);
  // A zero-length track gives no distance to scale the fine move by, so only the press's begin is
  // recorded.
  slider_drag_horizontal(drag, out, level, true, {80, 0}, 0, 0);
  EXPECT_EQ(tags(out), "B");
}

}  // namespace
}  // namespace palewick
