// The knob: its geometry, the gestures it turns into parameter edits (value
// drags, the wheel, resets, the modulation ring), what it draws, and a few
// pixels of the Cairo render.

#include "palewick/widgets/knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "palewick/gesture.h"
#include "support.h"
#include "support/canvas.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/mouse_area.h"

namespace palewick::widgets {
namespace {

using toolkit::Interaction;
using toolkit::Point;
using toolkit::Rectangle;
using toolkit::render::cmd::Geometry;
using toolkit::render::cmd::Text;
using toolkit::render::DisplayList;
using tolvanel::test::commands_of;
using tolvanel::test::FakeParam;
using tolvanel::test::modifiers;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using tolvanel::test::texts;
using tolvanel::test::wheel;
using tolvanel::test::wheel_pixels;
using Harness = tolvanel::test::LeafHarness<ParamEdit>;

// A harness whose edits reach the parameters after every event, as the
// editor's update applies them, so the knob sees the values it set.
struct Live : Harness {
  using Harness::Harness;
  Sent send(const toolkit::Event& e) {
    const Sent sent = Harness::send(e);
    for (; applied < messages.size(); ++applied) dispatch_param_edit(host, messages[applied]);
    return sent;
  }
  std::vector<ParamEdit> take() {
    applied = 0;
    return Harness::take();
  }
  tolvanel::test::RecordingContext host;
  std::size_t applied = 0;
};

constexpr float kPi = std::numbers::pi_v<float>;
// A 44 px knob without rows at the origin: its face is centred on (22, 22).
constexpr Rectangle kArea{0, 0, 100, 100};

FakeParam unit(float value) { return FakeParam::floating(0, 1, value); }

FakeParam divisions(float index) {
  return FakeParam::choice({"Hz", "4/1", "2/1", "1/1", "1/2", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16", "1/16T", "1/32"},
                           index);
}

// The normalized values of the Sets in order.
std::vector<float> set_values(const std::vector<ParamEdit>& edits) {
  std::vector<float> out;
  for (const ParamEdit& e : edits)
    if (e.tag == ParamEdit::Tag::Set) out.push_back(e.normalized);
  return out;
}

TEST(KnobGeometry, SizesAnglesAndTheRingBand) {
  struct Size {
    float d;
    bool label, value;
    toolkit::Size size;
  } sizes[] = {{44, true, false, {56, 77}}, {44, true, true, {56, 77}}, {44, false, true, {56, 62}},
               {44, false, false, {44, 44}}, {24, false, false, {24, 24}}};
  for (const Size& c : sizes) EXPECT_EQ(knob_size(c.d, c.label, c.value), c.size) << c.d << c.label << c.value;

  const Point c{22, 22};
  struct Angle {
    float v;
    Point at;  // 10 px from the centre
  } angles[] = {{0, {22 - 7.0711f, 22 + 7.0711f}}, {0.5f, {22, 12}}, {1, {22 + 7.0711f, 22 + 7.0711f}},
                {1.0f / 3, {22 - 7.0711f, 22 - 7.0711f}}};
  for (const Angle& a : angles) {
    const Point p = point_at(c, 10, value_angle(a.v));
    EXPECT_NEAR(p.x, a.at.x, 1e-3f) << a.v;
    EXPECT_NEAR(p.y, a.at.y, 1e-3f) << a.v;
  }

  struct Ring {
    float distance;
    bool hit;
  } rings[] = {{14.4f, false}, {14.5f, true}, {16, true}, {17.5f, true}, {17.6f, false}, {0, false}};
  for (const Ring& r : rings) EXPECT_EQ(ring_hit(c, 44, {c.x + r.distance, c.y}), r.hit) << r.distance;
  EXPECT_EQ(face_centre({10, 20, 56, 77}, 44), (Point{38, 42}));
}

TEST(KnobDrag, UpwardsRaisesClampsAtTheEndsAndTurnsBackAtOnce) {
  FakeParam p = unit(0.2f);
  Live h(Knob(p), kArea);
  h.send(move(22, 22));
  EXPECT_TRUE(h.send(press()).captured);
  h.send(move(22, -278));  // 300 px up, far outside the knob: the drag goes on
  h.send(move(22, -378));  // beyond the end: stays at 1
  h.send(move(22, -348));  // 30 px back down: at once 0.9
  EXPECT_TRUE(h.send(release()).captured);
  EXPECT_EQ(tags(h.messages), "BSSE");
  EXPECT_EQ(set_values(h.messages), (std::vector<float>{1.0f, 0.9f}));
}

TEST(KnobDrag, StartsFromTheStoredValueAndShiftIsFiveTimesFiner) {
  FakeParam p = unit(0.2f);
  p.show(0.8f);  // the host modulates what the knob shows; edits start from what the user set
  Live h(Knob(p), kArea);
  h.send(move(22, 22));
  h.send(modifiers(true));
  h.send(press());
  h.send(move(22, -128));  // 150 px up with Shift: a tenth of the range
  h.send(modifiers(false));
  h.send(move(22, -158));  // 30 px more without: another tenth
  h.send(release());
  EXPECT_EQ(tags(h.messages), "BSSE");
  const std::vector<float> sets = set_values(h.messages);
  EXPECT_NEAR(sets[0], 0.3f, 1e-5f);
  EXPECT_NEAR(sets[1], 0.4f, 1e-5f);
}

TEST(KnobDrag, ASteppedParameterGetsASetOnlyWhenTheSnappedValueChanges) {
  FakeParam steps = FakeParam::floating(0, 4, 0, 1);
  Live h(Knob(steps), kArea);
  h.send(move(22, 22));
  h.send(press());
  for (int y = 20; y >= -60; y -= 2) h.send(move(22, float(y)));  // 82 px in 2 px moves: step 1 once
  h.send(release());
  EXPECT_EQ(tags(h.messages), "BSE");
  EXPECT_FLOAT_EQ(h.messages[1].normalized, 0.25f);
}

TEST(KnobDrag, ADivisionKnobChangesOnlyWhenTheDragCrossesIntoAnotherDivision) {
  FakeParam sync = divisions(5);
  Live h(Knob(sync).show_value(), kArea);
  h.send(move(28, 22));
  h.send(press());
  h.send(move(28, 10));  // 12 px: 0.04 of the range, still 1/4
  h.send(move(28, 0));   // 22 px: 5.26 divisions up from 5 -> 6
  h.send(release());
  EXPECT_EQ(tags(h.messages), "BSE");
  EXPECT_EQ(h.messages[1].param.kind, framework::ParamKind::Enum);
  EXPECT_FLOAT_EQ(h.messages[1].normalized, 6.0f / 12.0f);
  EXPECT_EQ(texts(h.draw()), (std::vector<std::string>{"1/4T"}));
}

TEST(KnobClicks, ADoubleClickOrCtrlResetsAndATripleClickIsAPlainPress) {
  FakeParam p = unit(0.7f);
  p.set_default(0.5f);
  Harness h(Knob(p), kArea);
  h.send(move(22, 22));
  h.send(press());
  h.send(release());
  EXPECT_EQ(tags(h.take()), "BE");
  h.send(press());  // double: reset, no drag
  h.send(move(22, 0));
  h.send(release());
  const auto reset = h.take();
  EXPECT_EQ(tags(reset), "BSE");
  EXPECT_FLOAT_EQ(reset[1].normalized, 0.5f);
  h.send(move(22, 22));
  h.send(press());  // triple: a press like any other, which drags
  h.send(move(22, 0));
  h.send(release());
  const auto triple = h.take();
  EXPECT_EQ(tags(triple), "BSE");
  EXPECT_NEAR(triple[1].normalized, 0.7f + 22.0f / 300, 1e-5f);

  FakeParam q = unit(0.5f);  // already at its default
  Harness ctrl(Knob(q), kArea);
  ctrl.send(move(22, 22));
  ctrl.send(modifiers(false, true));
  EXPECT_TRUE(ctrl.send(press()).captured);
  ctrl.send(move(22, 0));  // no drag started
  ctrl.send(release());
  EXPECT_EQ(tags(ctrl.messages), "BE");
}

TEST(KnobWheel, LinesAccumulateUntilAStepPixelsScaleAndDragsOrDistanceIgnoreIt) {
  FakeParam steps = FakeParam::floating(0, 1, 0, 0.1f);
  Harness h(Knob(steps), kArea);
  h.send(move(22, 22));
  EXPECT_TRUE(h.send(wheel(1)).captured);  // 0.02: still 0
  h.send(wheel(1));                        // 0.04: still 0
  EXPECT_TRUE(h.messages.empty());
  h.send(wheel(1));  // 0.06 snaps to 0.1
  EXPECT_EQ(tags(h.take()), "BSE");
  steps.store(0.1f);
  h.send(modifiers(true));
  h.send(wheel(-5));  // 5 lines down with Shift: -0.02, which snaps back to 0.1
  EXPECT_TRUE(h.take().empty());
  h.send(modifiers(false));
  h.send(wheel_pixels(30));  // 30 px: 0.1 more, plus what the Shift lines left
  const auto px = h.take();
  ASSERT_EQ(tags(px), "BSE");
  EXPECT_FLOAT_EQ(px[1].normalized, 0.2f);

  h.send(press());
  EXPECT_FALSE(h.send(wheel(3)).captured);  // ignored while dragging
  h.send(release());
  h.send(move(90, 90));
  EXPECT_FALSE(h.send(wheel(3)).captured);  // and away from the knob
  EXPECT_EQ(tags(h.messages), "BE");
}

TEST(KnobWheel, ADivisionKnobMovesOneDivisionPerLineWhateverTheModifiers) {
  FakeParam sync = divisions(5);
  Harness h(Knob(sync), kArea);
  h.send(move(22, 22));
  h.send(modifiers(true));
  h.send(wheel(1));
  sync.store(6);
  h.send(wheel(-1));
  const auto edits = h.take();
  EXPECT_EQ(tags(edits), "BSEBSE");
  EXPECT_EQ(set_values(edits), (std::vector<float>{6.0f / 12, 5.0f / 12}));
}

// A ring knob while a source is picked: the route's add and toggle lists and its amount.
struct PickedSource : ::testing::Test {
  FakeParam value = unit(0.5f);
  FakeParam source = FakeParam::integer(0, 12, 0);
  FakeParam destination = FakeParam::integer(0, 25, 0);
  FakeParam amount = FakeParam::floating(-1, 1, 0.3f);
  RingAssign assign{{{ParamRef::of(source), 0.5f}, {ParamRef::of(destination), 0.12f}},
                    {{ParamRef::of(destination), 0.0f}},
                    &amount};
  Knob knob() { return Knob(value).assign(assign).mod_arc(ModArc{{ACCENT}, 0.4f, 0.6f}); }
};

TEST_F(PickedSource, AClickTogglesTheRouteAndADragCreatesItAndDragsItsAmountFromZero) {
  Harness click(knob(), kArea);
  click.send(move(22, 22));
  EXPECT_EQ(click.interaction(), Interaction::ResizingVertically);
  click.send(press());
  click.send(move(23, 23));  // 2 px of travel
  click.send(release());
  EXPECT_EQ(tags(click.messages), "O");
  EXPECT_EQ(click.messages[0].param.param, &destination);

  Harness drag(knob(), kArea);
  drag.send(move(22, 22));
  drag.send(press());
  drag.send(move(22, 21));
  drag.send(move(22, 18));  // 4 px in all: the route is made
  drag.send(move(22, -12));  // 30 px up: +0.1
  drag.send(release());
  EXPECT_EQ(tags(drag.messages), "OOBSSE");
  EXPECT_EQ(drag.messages[0].param.param, &source);
  EXPECT_EQ(drag.messages[2].param.param, &amount);
  EXPECT_FLOAT_EQ(drag.messages[3].normalized, 0.5f);  // amount 0
  EXPECT_NEAR(drag.messages[4].normalized, 0.6f, 1e-6f);
}

TEST_F(PickedSource, AnExistingRouteIsDraggedFromItsOwnAmount) {
  assign.add.clear();
  amount.show(0.9f);  // modulated by the host; the drag starts from the stored 0.3 (normalized 0.65)
  Harness h(knob(), kArea);
  h.send(move(22, 22));
  h.send(press());
  h.send(move(22, 18));  // 4 px: the drag starts where the amount is
  h.send(move(22, 15));
  h.send(release());
  EXPECT_EQ(tags(h.messages), "BSSE");
  EXPECT_FLOAT_EQ(h.messages[1].normalized, 0.65f);
  EXPECT_NEAR(h.messages[2].normalized, 0.66f, 1e-6f);
}

TEST(KnobRing, DraggingTheRingScalesTheRouteAndTheFaceStillDragsTheValue) {
  FakeParam value = unit(0.5f);
  FakeParam amount = FakeParam::floating(-1, 1, 0.5f);
  const auto knob = [&] { return Knob(value).mod_arc(ModArc{{ACCENT}, 0.5f, 0.8f}).route_amount(&amount); };
  Harness h(knob(), kArea);
  EXPECT_TRUE(h.send(move(22, 6)).redraw);  // 16 px above the centre: on the ring
  EXPECT_EQ(h.interaction(), Interaction::ResizingVertically);
  EXPECT_FALSE(h.send(move(22, 6.5f)).redraw);  // nothing changed
  h.send(press());
  h.send(move(22, -24));  // 30 px up
  h.send(move(60, -24));  // sideways: the same amount again
  h.send(release());
  EXPECT_EQ(tags(h.take()), "BSSE");

  h.send(move(22, 22));  // the body
  EXPECT_EQ(h.interaction(), Interaction::Pointer);
  h.send(press());
  h.send(move(22, -8));
  h.send(release());
  const auto edits = h.take();
  EXPECT_EQ(tags(edits), "BSE");
  EXPECT_EQ(edits[0].param.param, &value);
  h.send(move(90, 90));
  EXPECT_EQ(h.interaction(), Interaction::None);
  h.send(move(22, 6));
  EXPECT_TRUE(h.send(tolvanel::test::cursor_left()).redraw);  // leaving the window leaves nothing lit
  EXPECT_FALSE(h.state<KnobState>().hovered || h.state<KnobState>().ring_hovered);
}

TEST(KnobDisabled, EndsAGestureOnTheRebuildAndThenIgnoresInput) {
  FakeParam value = unit(0.5f);
  FakeParam amount = FakeParam::floating(-1, 1, 0.5f);
  palewick::take_abandoned_gesture_ends();
  Harness h(Knob(value), kArea);
  h.send(move(22, 22));
  h.send(press());
  h.rebuild(Knob(value).disabled());
  EXPECT_EQ(tags(palewick::take_abandoned_gesture_ends()), "E");
  EXPECT_FALSE(h.send(move(22, 0)).captured);
  h.send(release());
  h.send(wheel(1));
  EXPECT_EQ(tags(h.take()), "B");
  EXPECT_EQ(h.interaction(), Interaction::Idle);

  const auto ring = [&] { return Knob(value).mod_arc(ModArc{{ACCENT}, 0.5f, 0.8f}).route_amount(&amount); };
  Harness r(ring(), kArea);
  r.send(move(22, 6));
  r.send(press());
  r.rebuild(ring().disabled());
  r.send(modifiers(true));
  EXPECT_EQ(tags(r.messages), "B");
  const std::vector<ParamEdit> ends = palewick::take_abandoned_gesture_ends();
  ASSERT_EQ(tags(ends), "E");
  EXPECT_EQ(ends[0].param.param, &amount);
}

TEST(KnobTouch, AFingerActsAsTheLeftButton) {
  FakeParam p = unit(0.2f);
  Harness h(Knob(p), kArea);
  h.send(tolvanel::test::finger_press(22, 22));
  h.send(toolkit::touch::Event{toolkit::touch::FingerMoved{0, {22, -8}}});
  h.send(tolvanel::test::finger_lift(22, -8));
  EXPECT_EQ(tags(h.messages), "BSE");
  EXPECT_NEAR(h.messages[1].normalized, 0.3f, 1e-6f);
}

// A rack row's messages: the knob's edits first, then the row's own press.
struct RowPress {
  friend bool operator==(RowPress, RowPress) = default;
};
using RowMessage = std::variant<ParamEdit, RowPress>;

TEST(KnobInARow, ARowsMixKnobTakesThePressAndItsEditsArriveInTheRowsMessages) {
  FakeParam mix = unit(0.5f);
  toolkit::Container<RowMessage> cell{
      toolkit::Element<ParamEdit>(Knob(mix).diameter(24)).map([](ParamEdit e) { return RowMessage{e}; })};
  cell.width(toolkit::px(100)).height(toolkit::px(30));
  toolkit::MouseArea<RowMessage> row{toolkit::Element<RowMessage>(std::move(cell))};
  row.on_press(RowPress{});
  tolvanel::test::LeafHarness<RowMessage> h(std::move(row), kArea);
  h.send(move(12, 12));
  h.send(press());
  h.send(move(12, 0));
  h.send(release());
  ASSERT_EQ(h.messages.size(), 3u);  // Begin, Set, End, and no row press
  for (const RowMessage& m : h.messages) EXPECT_TRUE(std::holds_alternative<ParamEdit>(m));
  h.take();
  h.send(move(60, 15));  // beside the knob the row takes it
  h.send(press());
  EXPECT_EQ(h.take(), (std::vector<RowMessage>{RowPress{}}));
}

// ---- Drawing ----------------------------------------------------------------------

// The face's two drawings as cached: the body first, then the dial.
const toolkit::geometry::GeometryData& body_of(const DisplayList& list) {
  return *commands_of<Geometry>(list).at(0).geometry.data();
}
const toolkit::geometry::GeometryData& dial_of(const DisplayList& list) {
  return *commands_of<Geometry>(list).at(1).geometry.data();
}

// The angles (ours, from 12 o'clock) of the arcs stroked in a colour.
std::vector<std::pair<float, float>> arcs_in(const toolkit::geometry::GeometryData& g, Color colour) {
  std::vector<std::pair<float, float>> out;
  for (const auto& p : g.primitives) {
    auto* s = std::get_if<toolkit::geometry::Stroke>(&p.paint);
    if (!s || !(std::get_if<Color>(&s->style) && std::get<Color>(s->style) == colour)) continue;
    for (const auto& op : p.path.ops())
      if (op.kind == toolkit::geometry::PathOp::Kind::Arc) out.push_back({op.d + kPi / 2, op.e + kPi / 2});
  }
  return out;
}

TEST(KnobDrawing, TheValueArcRunsFromTheStartOrTheCentre) {
  struct Case {
    float value;
    bool bipolar;
    std::vector<std::pair<float, float>> arcs;
  } cases[] = {
      {0.25f, true, {{value_angle(0.25f), value_angle(0.5f)}}},
      {0.5f, true, {}},
      {0.9f, true, {{value_angle(0.5f), value_angle(0.9f)}}},
      {0.0f, false, {}},
      {0.6f, false, {{value_angle(0), value_angle(0.6f)}}},
  };
  for (const Case& c : cases) {
    FakeParam p = unit(c.value);
    Harness h(Knob(p).bipolar(c.bipolar), kArea);
    const auto arcs = arcs_in(dial_of(h.draw()), ACCENT);
    ASSERT_EQ(arcs.size(), c.arcs.size()) << c.value << c.bipolar;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      EXPECT_NEAR(arcs[i].first, c.arcs[i].first, 1e-5f);
      EXPECT_NEAR(arcs[i].second, c.arcs[i].second, 1e-5f);
    }
  }
}

TEST(KnobDrawing, EachPartOfTheFaceIsRedrawnOnlyWhenWhatItShowsChanges) {
  FakeParam p = unit(0.3f);
  Harness h(Knob(p), kArea);
  // The lists are kept, so a redrawn part cannot take a freed one's place in memory.
  const DisplayList first = h.draw();
  h.rebuild(Knob(p));  // a new view keeps the caches
  const DisplayList rebuilt = h.draw();
  EXPECT_EQ(&body_of(rebuilt), &body_of(first));
  EXPECT_EQ(&dial_of(rebuilt), &dial_of(first));
  p.store(0.31f);  // a new value: a new dial on the same body
  const DisplayList moved = h.draw();
  EXPECT_EQ(&body_of(moved), &body_of(first));
  EXPECT_NE(&dial_of(moved), &dial_of(first));
  h.send(move(22, 22));  // hovered: the body lights up, the dial stays
  const DisplayList hovered = h.draw();
  EXPECT_NE(&body_of(hovered), &body_of(moved));
  EXPECT_EQ(&dial_of(hovered), &dial_of(moved));
  h.send(press());  // dragged: the shadow goes and the indicator takes the accent
  const DisplayList dragged = h.draw();
  EXPECT_NE(&body_of(dragged), &body_of(hovered));
  EXPECT_NE(&dial_of(dragged), &dial_of(hovered));
}

TEST(KnobDrawing, TheRingShowsOneSourcesColourSeveralAsDimAndEqualEndsAsADot) {
  FakeParam p = unit(0.5f);
  const Color cyan = Color::from_hex(0x22C9DC);
  Harness one(Knob(p).mod_arc(ModArc{{cyan}, 0.7f, 0.3f}).mod_marker(0.6f), kArea);
  const DisplayList one_list = one.draw();
  const auto& ring = *commands_of<Geometry>(one_list).at(2).geometry.data();
  ASSERT_EQ(arcs_in(ring, cyan).size(), 1u);
  EXPECT_NEAR(arcs_in(ring, cyan)[0].first, value_angle(0.3f), 1e-5f);
  EXPECT_EQ(ring.primitives.size(), 2u);  // the arc and the live marker

  Harness two(Knob(p).mod_arc(ModArc{{cyan, ACCENT}, NAN, 0.4f}), kArea);
  const DisplayList two_list = two.draw();
  const auto& dot = *commands_of<Geometry>(two_list).at(2).geometry.data();
  ASSERT_EQ(dot.primitives.size(), 1u);
  const auto& fill = std::get<toolkit::geometry::Fill>(dot.primitives[0].paint);
  EXPECT_EQ(std::get<Color>(fill.style), TEXT_DIM);
  EXPECT_FLOAT_EQ(dot.primitives[0].path.ops()[0].c, 2.0f);

  Harness off(Knob(p).mod_arc(ModArc{{cyan}, 0.3f, 0.7f}).emphasized().label("Depth").disabled(), kArea);
  const DisplayList list = off.draw();
  EXPECT_EQ(commands_of<Geometry>(list).size(), 2u);  // the face only
  for (const Text& t : commands_of<Text>(list)) EXPECT_EQ(t.color, MID) << t.text.content;
}

TEST(KnobDrawing, RowsShowTheValueTextThenTheLabelInTheirColours) {
  FakeParam p = unit(0.25f);
  Harness h(Knob(p).label("Depth").accent(Color::from_hex(0x22C9DC)), kArea);
  EXPECT_EQ(texts(h.draw()), (std::vector<std::string>{"0.25", "Depth"}));
  h.send(move(28, 22));
  h.send(press());
  const auto rows = commands_of<Text>(h.draw());
  EXPECT_EQ(rows[0].color, Color::from_hex(0x22C9DC));  // the value while dragging
  EXPECT_EQ(rows[0].position, (Point{28, 54.5f}));
  EXPECT_EQ(rows[1].color, TEXT_DIM);
  EXPECT_EQ(rows[1].position, (Point{28, 69.5f}));
}

TEST(KnobPixels, LitAndUnlitArcIndicatorAndOutlineAtScaleTwo) {
  FakeParam p = unit(0.5f);
  Harness h(Knob(p).outline(Color::from_hex(0x22C9DC)), {0, 0, 44, 44});
  tolvanel::test::Canvas canvas(88, 88, 2);
  canvas.paint(h.draw(), WINDOW_BG);
  const auto device = [](Point q) { return std::pair{int(q.x * 2), int(q.y * 2)}; };
  const auto at = [&](float radius, float v) {
    const auto [x, y] = device(point_at({22, 22}, radius, value_angle(v)));
    return canvas.at(x, y);
  };
  const tolvanel::test::Rgb accent{0xFF, 0x8A, 0x3D}, track{0x24, 0x28, 0x2D}, text{0xE9, 0xEB, 0xEE};
  EXPECT_TRUE(tolvanel::test::near(at(19, 0.25f), accent, 12));   // the lit half of the arc
  EXPECT_TRUE(tolvanel::test::near(at(19, 0.75f), track, 12));    // the unlit half
  EXPECT_TRUE(tolvanel::test::near(at(19 - 1.0f, 0.49f), accent, 24));
  EXPECT_TRUE(tolvanel::test::near(at(7, 0.5f), text, 24));       // the indicator points straight up
  EXPECT_GT(tolvanel::test::luma(at(21.5f, 0.1f)) + tolvanel::test::luma(at(21.5f, 0.12f)), 60);  // the outline
}

}  // namespace
}  // namespace palewick::widgets
