// Point handles: the 10 px hit test, what a press, a drag, a release and a
// double click report, and the gestures the calling pattern makes of them,
// including handles that shift under a drag and a display dropped mid-drag.

#include <gtest/gtest.h>

#include "palewick/widgets/handle_drag.h"
#include "support.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::cursor_left;
using tolvanel::test::FakeParam;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using Kind = HandleEvent::Kind;
using toolkit::Point;

TEST(HitHandle, NearestWithinTenPixelsEarlierWinsTies) {
  struct Case {
    const char* name;
    std::vector<Point> handles;
    Point cursor;
    std::optional<std::size_t> hit;
  };
  const Case cases[] = {
      {"exactly 10 px grabs", {{0, 0}}, {6, 8}, 0},
      {"10.01 px misses", {{0, 0}}, {10.01f, 0}, std::nullopt},
      {"equal distances keep the earlier", {{0, 0}, {10, 0}}, {5, 0}, 0},
      {"a later, strictly nearer one wins", {{0, 0}, {8, 0}, {6, 0}}, {5, 0}, 2},
      {"the first out of reach is skipped", {{40, 0}, {3, 0}}, {0, 0}, 1},
      {"no handles", {}, {0, 0}, std::nullopt},
      {"a NaN cursor hits nothing", {{0, 0}}, {NAN, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<HandleHit> hit = hit_handle(c.handles, c.cursor);
    EXPECT_EQ(hit ? std::optional(hit->index) : std::nullopt, c.hit) << c.name;
  }
}

// handle_drag driven event by event over one display at (0, 0, 100, 60).
struct Driver {
  HandleDragState state;
  toolkit::Cursor cursor;
  std::vector<Point> handles{{50, 30}, {95, 5}};
  const toolkit::Rectangle bounds{0, 0, 100, 60};

  std::optional<HandleEvent> send(const toolkit::Event& e, bool captured = false) {
    if (auto* m = toolkit::event_as<toolkit::mouse::CursorMoved>(e)) cursor = toolkit::Cursor::at(m->position);
    if (toolkit::event_as<toolkit::mouse::CursorLeft>(e)) cursor = toolkit::Cursor::unavailable();
    return handle_drag(state, e, cursor, bounds, handles, captured);
  }
};

std::string kinds(const std::vector<std::optional<HandleEvent>>& events) {
  std::string out;
  for (const auto& e : events) {
    if (!e) out += '-';
    else out += "PDdRH"[int(e->kind)];
  }
  return out;
}

TEST(HandleDrag, HoverNeedsTheBoundsButAPressDoesNot) {
  Driver d;
  d.handles = {{50, 30}, {95, 2}};
  std::vector<std::optional<HandleEvent>> seen;
  seen.push_back(d.send(move(50, 33)));   // hover handle 0
  seen.push_back(d.send(move(51, 33)));   // still handle 0: nothing
  seen.push_back(d.send(move(95, -4)));   // within 10 px of handle 1 but outside: hover clears
  EXPECT_FALSE(d.state.hovered);
  seen.push_back(d.send(press()));        // the press outside still grabs it
  EXPECT_EQ(d.state.dragged, 1u);
  seen.push_back(d.send(move(20, -30)));  // dragged anywhere
  seen.push_back(d.send(release()));
  EXPECT_EQ(kinds(seen), "H-HPdR");
  EXPECT_EQ(seen[4]->point, (Point{20, -30}));
  EXPECT_EQ(handle_interaction(d.state), toolkit::Interaction::None);
}

TEST(HandleDrag, CapturedPressesMissesAndOtherButtonsGiveNothing) {
  Driver d;
  d.send(move(50, 30));
  EXPECT_FALSE(d.send(press(), /*captured=*/true));
  EXPECT_FALSE(d.state.dragged);
  EXPECT_FALSE(d.send(toolkit::mouse::Event{toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Right}}));
  d.send(move(50, 45));  // 15 px away
  EXPECT_FALSE(d.send(press()));
  EXPECT_FALSE(d.state.last_click);  // a miss feeds no click to the tracker
}

TEST(HandleDrag, ThreeQuickPressesDragDoubleClickDrag) {
  Driver d;
  d.send(move(50, 30));
  std::vector<std::optional<HandleEvent>> seen;
  for (int i = 0; i < 3; ++i) {
    seen.push_back(d.send(press()));
    seen.push_back(d.send(release()));
  }
  EXPECT_EQ(kinds(seen), "PRD-PR");
}

TEST(HandleDrag, AReleaseWithoutACursorAndLeavingTheWindow) {
  Driver d;
  d.send(move(50, 30));
  d.send(press());
  EXPECT_FALSE(d.send(cursor_left()));  // a drag keeps going out of sight
  EXPECT_EQ(handle_interaction(d.state), toolkit::Interaction::Grabbing);
  const auto r = d.send(release());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::Released);
  d.send(move(50, 30));
  EXPECT_EQ(handle_interaction(d.state), toolkit::Interaction::Grab);
  const auto left = d.send(cursor_left());
  ASSERT_TRUE(left);
  EXPECT_EQ(left->kind, Kind::HoverChanged);  // the lit handle goes dark with the cursor gone
  EXPECT_FALSE(d.state.hovered);
}

// A display whose first handle exists only sometimes, as the delay's echo
// point: its handles shift by one when it goes.
struct ShiftingDisplay {
  FakeParam time = FakeParam::floating(0, 1, 0.5f), level = FakeParam::floating(0, 1, 0.5f);
  FakeParam cut = FakeParam::floating(0, 1, 0.5f);
  bool echo = true;
  HandleDragState state;
  std::vector<ParamEdit> out;
  toolkit::Cursor cursor;

  GestureParams params_of(std::size_t i) const {
    if (echo && i == 0) return {&time, &level};
    return {&cut};
  }
  void send(const toolkit::Event& e) {
    if (auto* m = toolkit::event_as<toolkit::mouse::CursorMoved>(e)) cursor = toolkit::Cursor::at(m->position);
    const std::vector<Point> handles = echo ? std::vector<Point>{{10, 10}, {50, 10}} : std::vector<Point>{{50, 10}};
    toolkit::Shell<ParamEdit> shell(out);
    update_handles(state, e, cursor, {0, 0, 100, 100}, handles, shell,
                   [&](std::size_t i) { return params_of(i); },
                   [&](std::size_t i, Point p, std::vector<ParamEdit>& edits) {
                     const GestureParams params = params_of(i);
                     for (const framework::Param* param : params.list()) set_param_normalized(edits, *param, p.x / 100);
                   });
  }
};

TEST(UpdateHandles, AHandleThatShiftsUnderTheDragEndsWhatItBegan) {
  ShiftingDisplay d;
  d.send(move(10, 10));
  d.send(press());
  d.send(move(20, 10));
  d.echo = false;  // synced by automation mid-drag: index 0 is now the cut
  d.send(move(30, 10));
  d.send(release());
  EXPECT_EQ(tags(d.out), "BBSSEE");
  EXPECT_EQ(d.out[4].param.param, &d.time);
  EXPECT_EQ(d.out[5].param.param, &d.level);
  for (const ParamEdit& e : d.out) EXPECT_NE(e.param.param, &d.cut) << e;
}

TEST(UpdateHandles, ADoubleClickResetsAndAPressWithoutReleaseEndsTheOldGesture) {
  ShiftingDisplay d;
  d.time.store(0.9f);
  d.send(move(10, 10));
  d.send(press());
  d.send(press());  // the release in between was lost: the double click ends the drag first
  EXPECT_EQ(tags(d.out), "BBEEBSEBE");
  EXPECT_FALSE(d.state.dragged);
  EXPECT_FALSE(d.state.gesture.is_open());
}

TEST(OpenGesture, ADroppedStateHandsItsEndsToTheEditor) {
  take_abandoned_gesture_ends();
  FakeParam a = FakeParam::floating(0, 1, 0), b = FakeParam::floating(0, 1, 0);
  std::vector<ParamEdit> out;
  {
    OpenGesture g;
    g.begin(out, {&a, &b});
    OpenGesture moved = std::move(g);  // a state that moves keeps one open gesture, not two
    EXPECT_FALSE(has_abandoned_gesture_ends());
  }
  const std::vector<ParamEdit> ends = take_abandoned_gesture_ends();
  EXPECT_EQ(tags(ends), "EE");
  EXPECT_EQ(ends[0].param.param, &a);
  EXPECT_EQ(ends[1].param.param, &b);
  EXPECT_FALSE(has_abandoned_gesture_ends());
  {
    OpenGesture closed;
    closed.begin(out, {&a});
    closed.end(out);
  }
  EXPECT_FALSE(has_abandoned_gesture_ends());
}

}  // namespace
}  // namespace palewick::widgets
