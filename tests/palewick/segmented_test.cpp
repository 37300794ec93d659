// The segmented control: segment geometry and hit test, the press edit for
// choices, integers and switches, hover redraws, and how it draws.

#include <gtest/gtest.h>

#include "framework/params/float_param.h"
#include "framework/params/int_param.h"
#include "palewick/widgets/segmented.h"
#include "support.h"
#include "support/canvas.h"

namespace palewick::widgets {
namespace {

using namespace tolvanel::test;
using toolkit::render::cmd::Quad;
using toolkit::render::cmd::Text;

// Ids and display names for the three-choice enums. The chorus shape parameter below reuses them
// too.
const char* const kSpeedIds[] = {"stop", "slow", "fast"};
const char* const kSpeedNames[] = {"Stop", "Slow", "Fast"};

TEST(SegmentedGeometry, SegmentsShareTheWidthLeavingTwoPixelGaps) {
  const toolkit::Rectangle b{10, 0, 150, 28};
  // A 2 px margin on each side and two 2 px gaps leave 150 - 8 = 142 px, or 47.33 px per segment.
  // Segment i starts at 12 + i * 49.33.
  const float w = (150.0f - 4 - 4) / 3;
  for (std::size_t i = 0; i < 3; ++i) {
    const toolkit::Rectangle r = segment_rect(b, 3, i);
    EXPECT_NEAR(r.x, 10 + 2 + float(i) * (w + 2), 1e-4f) << i;
    EXPECT_NEAR(r.width, w, 1e-4f);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.height, 24);
  }
  struct Case {
    float x, y;
    std::optional<std::size_t> hit;
  };
  // Segment 1 starts at 61.33 and segment 2 ends at 12 + 2 * 49.33 + 47.33 = 158. Vertically a
  // segment covers y 2 up to but not including 26.
  const Case cases[] = {
      {12, 14, 0},            {10 + 2 + w - 0.01f, 14, 0}, {10 + 2 + w + 1, 14, std::nullopt},  // the gap
      {10 + 51.34f, 14, 1},   {157.9f, 14, 2},             {158.1f, 14, std::nullopt},          // the right edge
      {80, 1.9f, std::nullopt}, {80, 2, 1},                {80, 25.9f, 1},
      {80, 26, std::nullopt},  // within 2 px of the bottom
  };
  for (const Case& c : cases) EXPECT_EQ(segment_hit(b, 3, {c.x, c.y}), c.hit) << c.x << ", " << c.y;
}

// A press on segment `segment` of a control over `param`.
std::vector<ParamEdit> press_on(const framework::Param& param, std::size_t labels, std::size_t segment,
                                bool* captured = nullptr) {
  // The label text does not matter here. Only their count sets how many segments share the 200 px
  // width.
  std::vector<SegmentLabel> l(labels, SegmentLabel::of_text("x"));
  LeafHarness<ParamEdit> h(Segmented(param, std::move(l), toolkit::px(200)), {0, 0, 200, 28});
  const toolkit::Point c = segment_rect(h.bounds(), labels, segment).center();
  h.send(move(c.x, c.y));
  // captured is reported to the caller, so a press that sends nothing can still be checked as
  // taken.
  const bool cap = h.send(press()).captured;
  if (captured) *captured = cap;
  return h.messages;
}

TEST(Segmented, APressEditsTheParameterInOneGesture) {
  framework::EnumParam speed("Rotary Speed", 0, framework::choice_variants(kSpeedIds, kSpeedNames));
  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  framework::IntParam voices("Chorus Voices", 1, framework::IntRange{1, 4});
  framework::BoolParam brake_off("Rotary Brake", false), brake_on("Rotary Brake", true);
  struct Case {
    const char* what;
    const framework::Param& param;
    std::size_t labels, segment;
    float sent;
  };
  // Each press sends the normalized value of its segment. Octave -2 .. 2 at segment 4 is +2, or
  // 1.0; voices 1 .. 4 at segment 2 is 3 voices, or 2/3. On a switch, segment 3 of 4 still sends
  // 1.0, the highest value.
  const Case cases[] = {
      {"Fast while at Stop", speed, 3, 2, 1.0f},       {"+2 from 0", octave, 5, 4, 1.0f},
      {"-2 from 0", octave, 5, 0, 0.0f},               {"3 voices", voices, 4, 2, 2.0f / 3.0f},
      {"Brake while off", brake_off, 2, 1, 1.0f},      {"Run while on", brake_on, 2, 0, 0.0f},
      {"a label beyond the values", brake_off, 4, 3, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool captured = false;
    const auto out = press_on(c.param, c.labels, c.segment, &captured);
    // Each change arrives as a single begin, set and end gesture.
    ASSERT_EQ(tags(out), "BSE");
    EXPECT_FLOAT_EQ(out[1].normalized, c.sent);
    EXPECT_EQ(out[1].param.kind, c.param.kind());
    EXPECT_TRUE(captured);
  }
}

TEST(Segmented, PressingTheShownValueSendsNothingButIsCaptured) {
  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  // Octave 0 is the third of -2 .. 2, so it shows on segment 2.
  EXPECT_EQ(shown_segment(octave), 2u);
  bool captured = false;
  EXPECT_EQ(tags(press_on(octave, 5, 2, &captured)), "");
  EXPECT_TRUE(captured);
}

// The host's modulation moves the raised segment, not what a press compares with.
TEST(Segmented, UnderHostModulationAPressComparesWithTheStoredValue) {
  framework::EnumParam speed("Rotary Speed", 0, framework::choice_variants(kSpeedIds, kSpeedNames));
  // An offset of 1.0 moves what is shown to the last choice, while the stored value stays at Stop.
  speed.set_modulation_offset(1.0f);  // stored Stop, shown Fast
  ASSERT_EQ(shown_segment(speed), 2u);
  ASSERT_EQ(stored_segment(speed), 0u);
  const auto fast = press_on(speed, 3, 2);
  ASSERT_EQ(tags(fast), "BSE") << "the shown segment is not the stored one";
  EXPECT_FLOAT_EQ(fast[1].normalized, 1.0f);
  bool captured = false;
  EXPECT_EQ(tags(press_on(speed, 3, 0, &captured)), "") << "Stop is stored already";
  EXPECT_TRUE(captured);

  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  // Stored 0 is 0.5 normalized, and the -0.5 offset shows -2. A press on segment 0 therefore sends
  // 0.0, while a press on segment 2, the stored value, sends nothing.
  octave.set_modulation_offset(-0.5f);  // stored 0, shown -2
  const auto zero = press_on(octave, 5, 0);
  ASSERT_EQ(tags(zero), "BSE");
  EXPECT_FLOAT_EQ(zero[1].normalized, 0.0f);
  EXPECT_EQ(tags(press_on(octave, 5, 2)), "");
}

// The press compares with the stored value: one outside its list counts as the first.
TEST(Segmented, AStoredChoiceOutsideItsListCountsAsTheFirst) {
  FakeParam speed = FakeParam::choice({"Stop", "Slow", "Fast"}, 0);
  // The stored 7 lies past the three choices. It is shown on the last segment, but a press treats
  // it as segment 0.
  speed.store(7);  // shown clamped to the last segment
  EXPECT_EQ(shown_segment(speed), 2u);
  // A press on segment 0 sends only begin and end, with no set. Segment 1 differs from the stored
  // value and sends a full gesture.
  EXPECT_EQ(tags(press_on(speed, 3, 0)), "BE");
  EXPECT_EQ(tags(press_on(speed, 3, 1)), "BSE");
}

TEST(Segmented, HoverRedrawsOnlyWhenTheSegmentChangesAndPressesOffSegmentsPassThrough) {
  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  LeafHarness<ParamEdit> h(Segmented(octave, text_labels({"a", "b", "c"}), toolkit::px(150)), {0, 0, 150, 28});
  // Segments are 47.33 px wide here, so x 10 and 30 both fall in segment 0. Moving within it
  // neither redraws nor captures.
  EXPECT_TRUE(h.send(move(10, 14)).redraw);
  const auto within = h.send(move(30, 14));
  EXPECT_FALSE(within.redraw);
  EXPECT_FALSE(within.captured);
  EXPECT_TRUE(h.send(move(60, 14)).redraw);
  EXPECT_TRUE(h.send(move(60, 40)).redraw);  // off the control
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
  // The gap runs from 49.33 to 51.33. A press there is not captured and shows no pointer cursor.
  h.send(move(50.5f, 14));  // the gap between the first two segments
  EXPECT_FALSE(h.send(press()).captured);
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
  h.send(move(60, 14));
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Pointer);
  EXPECT_TRUE(h.messages.empty());
}

TEST(Segmented, TheShownSegmentIsRaisedWithItsLabelInMedium) {
  // Slow is stored. The hovered Fast takes the bright colour but keeps the regular font; only the
  // shown segment gets the medium font and the single shadowed quad.
  framework::EnumParam speed("Rotary Speed", 1, framework::choice_variants(kSpeedIds, kSpeedNames));
  LeafHarness<ParamEdit> h(Segmented(speed, text_labels({"Stop", "Slow", "Fast"}), toolkit::px(150)), {0, 0, 150, 28});
  h.send(move(120, 14));  // hover "Fast"
  const auto list = h.draw();
  EXPECT_EQ(texts(list), (std::vector<std::string>{"Stop", "Slow", "Fast"}));
  const auto labels = commands_of<Text>(list);
  EXPECT_EQ(labels[0].color, TEXT_DIM);
  EXPECT_EQ(labels[1].color, TEXT);
  EXPECT_EQ(labels[1].text.font, GEIST_MEDIUM);
  EXPECT_EQ(labels[2].color, TEXT);  // hovered
  EXPECT_EQ(labels[2].text.font, GEIST);
  std::size_t raised = 0;
  for (const Quad& q : commands_of<Quad>(list)) {
    if (q.quad.shadow.color.a > 0) {
      ++raised;
      EXPECT_EQ(q.quad.bounds, segment_rect(h.bounds(), 3, 1));
    }
  }
  EXPECT_EQ(raised, 1u);
}

TEST(Segmented, WaveGlyphsSpanTheirWidthAndLightTheShownOne) {
  framework::EnumParam shape("Chorus Shape", 1, framework::choice_variants(kSpeedIds, kSpeedNames));
  LeafHarness<ParamEdit> h(Segmented(shape, wave_labels({0, 1}), toolkit::px(84)), {0, 0, 84, 28});
  const auto frames = commands_of<toolkit::render::cmd::Geometry>(h.draw());
  ASSERT_EQ(frames.size(), 2u);
  const auto& sine = frames[0].geometry.data()->primitives[0];
  const auto& tri = frames[1].geometry.data()->primitives[0];
  EXPECT_EQ(std::get<Color>(std::get<toolkit::geometry::Stroke>(sine.paint).style), TEXT_DIM);
  EXPECT_EQ(std::get<Color>(std::get<toolkit::geometry::Stroke>(tri.paint).style), ACCENT);
  // 22 px wide, 12 high around the segment's centre: the frame grows by the stroke width.
  const toolkit::Rectangle seg = segment_rect(h.bounds(), 2, 1);
  // Each glyph is 22 x 12 px around its segment's centre, and its bounds grow by 1.5 px on each
  // side for the stroke.
  EXPECT_NEAR(frames[1].geometry.data()->bounds.x, seg.center().x - 11 - 1.5f, 1e-4f);
  EXPECT_NEAR(frames[1].geometry.data()->bounds.height, 12 + 3, 1e-4f);
  // Shape 1 reaches +1 at a quarter of its cycle and -1 at three quarters.
  EXPECT_EQ(lfo_shape_level(1, 0.25f), 1.0f);
  EXPECT_EQ(lfo_shape_level(1, 0.75f), -1.0f);
}

TEST(Segmented, PixelsShowTheRaisedSegmentOverTheWell) {
  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  LeafHarness<ParamEdit> h(Segmented(octave, text_labels({"", "", "", "", ""}), toolkit::px(150)), {0, 0, 150, 28});
  Canvas c(150, 30);
  // The canvas is 2 px taller than the 28 px control, so row 28 lies just below it. At x 10 is
  // segment 0, which is not shown, so it serves as the darker comparison.
  c.paint(h.draw(), WINDOW_BG);
  const toolkit::Rectangle shown = segment_rect(h.bounds(), 5, 2);
  EXPECT_GT(luma(c.at(int(shown.center().x), 8)), luma(c.at(10, 8)) + 10);
  EXPECT_GT(luma(c.at(75, 28)), luma(c.at(75, 29)));  // the well's highlight just under it
}

}  // namespace
}  // namespace palewick::widgets
