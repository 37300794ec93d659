// The XY pad: where pairs lie on its field, the edits its presses, drags,
// fine drags, double clicks and wheel steps send, the readout's place, and
// the axis rows' choices.

#include "palewick/panels/xy_pad.h"

#include <gtest/gtest.h>

#include "support.h"

namespace palewick::panels {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using tolvanel::test::FakeParam;
using tolvanel::test::modifiers;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using tolvanel::test::wheel;
using tolvanel::test::wheel_pixels;
using Harness = tolvanel::test::LeafHarness<ParamEdit>;

// A 232 px pad at the origin: its field is (16, 16, 200, 200).
constexpr Rectangle kBounds{0, 0, 232, 232};

// x, y and mix are fake 0 to 1 parameters at 0.5. send hands each new edit to the host right after
// the event, so the pad reads back the values it set. applied counts how many of h.messages have
// reached the host.
struct Pad : ::testing::Test {
  // Applies the edits after every event, as the editor does, so the pad sees the values it set.
  Harness::Sent send(const toolkit::Event& e) {
    const Harness::Sent sent = h.send(e);
    // Starting at applied means no edit is dispatched twice. take resets the count to 0 because
    // h.take empties the messages.
    for (; applied < h.messages.size(); ++applied) dispatch_param_edit(host, h.messages[applied]);
    return sent;
  }
  std::vector<ParamEdit> take() {
    applied = 0;
    return h.take();
  }
  // The mix parameter is passed by pointer, and the size is fixed at 232 x 232 so the layout
  // matches kBounds.
  static XyPad pad(FakeParam& x, FakeParam& y, FakeParam& mix) {
    XyPad p(x, y, &mix, ACCENT);
    p.width(kBounds.width).height(kBounds.height);
    return p;
  }

  FakeParam x = FakeParam::floating(0, 1, 0.5f);
  FakeParam y = FakeParam::floating(0, 1, 0.5f);
  FakeParam mix = FakeParam::floating(0, 1, 0.5f);
  Harness h{pad(x, y, mix), kBounds};
  tolvanel::test::RecordingContext host;
  std::size_t applied = 0;
};

// The field is inset 16 on each side: 232 - 32 = 200. y grows upward, so (16, 216) is (0, 0). (66,
// 166) gives (66 - 16) / 200 = 0.25 and (216 - 166) / 200 = 0.25. Points outside clamp to the
// edges, and NaN gives (0, 0). pad_point inverts the mapping: 0.75 maps to y 216 - 150 = 66.
TEST(PadGeometry, PairsAndPointsMapBothWaysWithYUpward) {
  const Rectangle field = pad_field(kBounds);
  EXPECT_EQ(field, (Rectangle{16, 16, 200, 200}));
  EXPECT_EQ(pad_field({0, 0, 20, 10}), (Rectangle{16, 16, 1, 1})) << "a tiny pad keeps a 1 px field";
  struct Case {
    Point at;
    std::pair<float, float> pair;
  } cases[] = {
      {{16, 216}, {0, 0}},    {{216, 16}, {1, 1}},    {{66, 166}, {0.25f, 0.25f}},
      {{-50, 400}, {0, 0}},   {{900, -900}, {1, 1}},  {{116, 116}, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    const auto got = pad_pair_at(field, c.at);
    EXPECT_FLOAT_EQ(got.first, c.pair.first) << c.at.x << "," << c.at.y;
    EXPECT_FLOAT_EQ(got.second, c.pair.second) << c.at.x << "," << c.at.y;
  }
  EXPECT_EQ(pad_point(field, {0.25f, 0.75f}), (Point{66, 66}));
  EXPECT_EQ(pad_pair_at(field, {NAN, NAN}), (std::pair<float, float>{0, 0}));
}

// For a puck at (100, 150) the 66 x 42 box starts 18 right and 54 up. Near the right edge it ends
// 18 left of the puck (116 + 66 = 182). Near the top it starts 16 below the puck (40 + 16 = 56).
// When it fits on neither side of a 100 px pad, it starts at x 4.
TEST(PadGeometry, TheReadoutFlipsLeftNearTheRightEdgeAndBelowNearTheTop) {
  struct Case {
    const char* what;
    Point puck;
    Rectangle box;
  } cases[] = {
      {"right and above", {100, 150}, {118, 96, 66, 42}},
      {"flipped left", {200, 150}, {116, 96, 66, 42}},
      {"flipped below", {100, 40}, {118, 56, 66, 42}},
      {"held inside the left edge", {60, 150}, {78, 96, 66, 42}},
  };
  for (const Case& c : cases) EXPECT_EQ(pad_readout_box(kBounds, c.puck, 50), c.box) << c.what;
  EXPECT_FLOAT_EQ(pad_readout_box({0, 0, 100, 232}, {60, 150}, 200).x, 4) << "too wide for either side";
}

// A press at (66, 66) sends a Begin for each axis, then a Set for each, jumping to (0.25, 0.75).
// Dragging to (500, 500) pins x at 1 and y at 0, since y grows upward. The "SS" comes from that
// move; the move to 600 adds nothing.
TEST_F(Pad, APressJumpsBothValuesAndADragFollowsPinnedAtTheEdges) {
  send(move(66, 66));
  send(press());
  EXPECT_EQ(tags(take()), "BBSS");
  EXPECT_FLOAT_EQ(x.unmodulated_plain_value(), 0.25f);
  EXPECT_FLOAT_EQ(y.unmodulated_plain_value(), 0.75f);
  EXPECT_TRUE(send(move(500, 500)).captured) << "the drag goes on outside the pad";
  EXPECT_FLOAT_EQ(x.unmodulated_plain_value(), 1.0f);
  EXPECT_FLOAT_EQ(y.unmodulated_plain_value(), 0.0f);
  send(move(600, 600));
  EXPECT_EQ(tags(take()), "SS") << "no Set for values already at the edge";
  EXPECT_TRUE(send(release()).captured);
  EXPECT_EQ(tags(take()), "EE");
  EXPECT_FALSE(send(release()).captured) << "a release without a drag does nothing";
  EXPECT_TRUE(take().empty());
}

// A fine press sends only the two Begins and keeps the stored 0.2. 40 px is a fifth of the 200 px
// field, and at a tenth that is 0.02, giving 0.22 on both axes. The far move pins both at 0. Each
// move sends two Sets.
TEST_F(Pad, ShiftKeepsThePressAndMovesATenthAsFar) {
  send(modifiers(true));
  send(move(116, 116));
  x.store(0.2f);
  y.store(0.2f);
  send(press());
  EXPECT_EQ(tags(take()), "BB") << "a fine press moves nothing";
  send(move(156, 76));  // 40 px right and up: a fifth of the field, a fiftieth at a tenth
  EXPECT_NEAR(x.unmodulated_plain_value(), 0.22f, 1e-6);
  EXPECT_NEAR(y.unmodulated_plain_value(), 0.22f, 1e-6);
  send(move(-2000, 2000));
  EXPECT_FLOAT_EQ(x.unmodulated_plain_value(), 0.0f);
  EXPECT_FLOAT_EQ(y.unmodulated_plain_value(), 0.0f);
  send(release());
  EXPECT_EQ(tags(take()), "SSSSEE");
}

// The first press drags, and its edits are discarded by take. The second press resets x and y to
// their defaults, 0.5 and 0.1, as two separate Begin, Set, End gestures. The release that follows
// sends nothing, because no drag started. The third press acts as a plain press and jumps again.
TEST_F(Pad, ADoubleClickResetsBothAndStartsNoDragWhileATripleActsAsAPress) {
  x.set_default(0.5f);
  y.set_default(0.1f);
  send(move(66, 66));
  send(press());
  send(release());
  take();
  send(press());
  EXPECT_EQ(tags(take()), "BSEBSE") << "two complete resets";
  EXPECT_FLOAT_EQ(x.unmodulated_plain_value(), 0.5f);
  EXPECT_FLOAT_EQ(y.unmodulated_plain_value(), 0.1f);
  EXPECT_FALSE(h.state<XyPadState>().dragging());
  send(release());
  EXPECT_TRUE(take().empty()) << "the release after a double click sends nothing";
  send(press());
  EXPECT_EQ(tags(take()), "BBSS") << "the third click drags";
  EXPECT_TRUE(h.state<XyPadState>().dragging());
}

// One wheel line moves mix by 0.03: 0.5 becomes 0.53. -80 px is two lines, which brings it back to
// 0.47. Three lines from 0.99 stop at 1. Each step is a full Begin, Set, End gesture, and at the
// top only Begin and End go out. During a drag, and with the pointer at x 300 outside the 232 px
// pad, the wheel sends nothing.
TEST_F(Pad, TheWheelStepsMixOnlyOverThePadAndNotDuringADrag) {
  send(move(100, 100));
  send(wheel(1));
  EXPECT_FLOAT_EQ(mix.unmodulated_plain_value(), 0.53f);
  send(wheel_pixels(-80));
  EXPECT_FLOAT_EQ(mix.unmodulated_plain_value(), 0.47f) << "40 px make a line";
  mix.store(0.99f);
  send(wheel(3));
  EXPECT_FLOAT_EQ(mix.unmodulated_plain_value(), 1.0f);
  EXPECT_EQ(tags(take()), "BSEBSEBSE");
  send(wheel(1));
  EXPECT_EQ(tags(take()), "BE") << "at the top: no Set";

  send(press());
  take();
  send(wheel(-1));
  EXPECT_TRUE(take().empty()) << "dragging";
  send(release());
  take();
  send(move(300, 100));
  send(wheel(-1));
  EXPECT_TRUE(take().empty()) << "not over the pad";
}

// shown_pair takes the modulated x, 0.501, and falls back to the stored 0.5 for y, which has no
// modulated value. A far offset draws two more Geometry commands than the near one.
TEST_F(Pad, ThePuckStandsAtTheModulatedPairWithTheBaseMarkedOnceTheyDiffer) {
  XyPad p = pad(x, y, mix);
  p.x_modulated = 0.5f + 0.001f;
  EXPECT_EQ(p.shown_pair(), (std::pair<float, float>{0.501f, 0.5f}));
  h.rebuild(std::move(p));
  const std::size_t close = tolvanel::test::count_of<toolkit::render::cmd::Geometry>(h.draw());
  XyPad q = pad(x, y, mix);
  q.x_modulated = 0.9f;
  q.y_modulated = 0.1f;
  h.rebuild(std::move(q));
  EXPECT_EQ(tolvanel::test::count_of<toolkit::render::cmd::Geometry>(h.draw()), close + 2)
      << "the line from the base and its ring";
}

// With index 1 left out, the list has one entry fewer, and its second entry is knobs[2]. The
// lookup answers only target 16, which the test expects for knobs[0]. knobs[2] gets no answer and
// shows its unmodulated normalised value.
TEST(PadAxes, EachListLeavesOutTheKnobTheOtherAxisDrives) {
  fernhook::params::FxParams fx(fernhook::effects::kInitFxSettings, fernhook::effects::kDefaultFxOrder);
  const auto knobs = fx.knobs(fernhook::effects::EffectKind::Reverb);
  const std::vector<AxisChoice> choices = axis_choices(knobs, 1);
  ASSERT_EQ(choices.size(), knobs.size() - 1);
  for (const AxisChoice& c : choices) EXPECT_NE(c.index, 1u);
  EXPECT_EQ(choices[1].label, knobs[2].label);

  PadContext context{knobs, [](fernhook::effects::FxTarget t) -> std::optional<float> {
                       if (t == 16) return 0.9f;
                       return std::nullopt;
                     }};
  EXPECT_FLOAT_EQ(axis_shown_value(context, knobs[0]), 0.9f) << "Size, modulated";
  EXPECT_FLOAT_EQ(axis_shown_value(context, knobs[2]), knobs[2].param->unmodulated_normalized_value());
}

}  // namespace
}  // namespace palewick::panels
