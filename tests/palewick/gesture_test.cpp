// Every widget that holds a gesture open from a press to its release: a drag
// cut short by the view (the widget dropped, or its place and state taken by
// the same kind of widget on another parameter) still ends each parameter it
// began exactly once, through the thread's list of abandoned ends, while a
// rebuild that keeps the widget on its parameters ends nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "palewick/gesture.h"
#include "palewick/panels/xy_pad.h"
#include "palewick/widgets/keyboard.h"
#include "palewick/widgets/knob.h"
#include "palewick/widgets/sliders.h"
#include "support.h"

namespace palewick {
namespace {

using toolkit::Point;
using toolkit::Rectangle;
using tolvanel::test::FakeParam;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using Harness = tolvanel::test::LeafHarness<ParamEdit>;

// The parameters of the edits with this tag, in order.
std::vector<const framework::Param*> params_of(const std::vector<ParamEdit>& edits, ParamEdit::Tag tag) {
  std::vector<const framework::Param*> out;
  for (const ParamEdit& e : edits)
    if (e.tag == tag) out.push_back(e.param.param);
  return out;
}

// The parameters a widget edits: `main` is the one a case swaps for `other`.
struct Params {
  FakeParam main = FakeParam::floating(0, 1, 0.5f);
  FakeParam other = FakeParam::floating(0, 1, 0.5f);
  FakeParam y = FakeParam::floating(0, 1, 0.5f);  // the XY pad's second axis
  FakeParam amount = FakeParam::floating(-1, 1, 0.5f);  // a route's amount, for the ring
};

struct Case {
  const char* name;
  Rectangle area;
  Point grab;  // a press here begins the drag
  // Puts the widget on `p` (main or other, with the rest of `ps`) into the
  // harness, or makes the harness for it within `area`.
  std::function<void(std::unique_ptr<Harness>& h, Rectangle area, const FakeParam& p, Params& ps)> place;
};

template <class W>
void put(std::unique_ptr<Harness>& h, Rectangle area, W widget) {
  if (h) h->rebuild(std::move(widget));
  else h = std::make_unique<Harness>(std::move(widget), area);
}

const Case kCases[] = {
    {"knob value drag", {0, 0, 100, 100}, {22, 22},
     [](auto& h, Rectangle a, const FakeParam& p, Params&) { put(h, a, widgets::Knob(p)); }},
    {"knob ring drag", {0, 0, 100, 100}, {22, 6},
     // The ring drags the route's amount; the other parameter's knob has no route to drag.
     [](auto& h, Rectangle a, const FakeParam& p, Params& ps) {
       widgets::Knob k(p);
       if (&p == &ps.main) k.mod_arc(widgets::ModArc{{ACCENT}, 0.5f, 0.8f}).route_amount(&ps.amount);
       put(h, a, std::move(k));
     }},
    {"vertical slider", {0, 0, 48, 200}, {24, 100},
     [](auto& h, Rectangle a, const FakeParam& p, Params&) { put(h, a, widgets::ParamSlider(p).label("16'")); }},
    {"horizontal slider", {0, 0, 200, 12}, {100, 6},
     [](auto& h, Rectangle a, const FakeParam& p, Params&) { put(h, a, widgets::ModPageSlider(p)); }},
    {"XY pad", {0, 0, 232, 232}, {116, 116},
     [](auto& h, Rectangle a, const FakeParam& p, Params& ps) {
       put(h, a, panels::XyPad(p, ps.y, nullptr, ACCENT).width(232).height(232));
     }},
};

// Places the case's widget on the main parameter and drags it.
std::unique_ptr<Harness> dragged(const Case& c, Params& ps) {
  std::unique_ptr<Harness> h;
  c.place(h, c.area, ps.main, ps);
  h->send(move(c.grab.x, c.grab.y));
  h->send(press());
  h->send(move(c.grab.x + 3, c.grab.y - 9));
  return h;
}

TEST(CutShortDrags, EndEveryParameterBegunExactlyOnce) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    take_abandoned_gesture_ends();
    Params ps;

    // Dropped from the view: the Ends wait in the list, in the order begun.
    std::vector<const framework::Param*> begun;
    {
      auto h = dragged(c, ps);
      begun = params_of(h->messages, ParamEdit::Tag::Begin);
      ASSERT_FALSE(begun.empty());
      EXPECT_FALSE(has_abandoned_gesture_ends()) << "nothing is abandoned while the widget lives";
    }
    EXPECT_EQ(params_of(take_abandoned_gesture_ends(), ParamEdit::Tag::End), begun);

    // Taken over by the same kind of widget on another parameter: the rebuild
    // ends the gesture, and the rest of the drag sends nothing.
    {
      auto h = dragged(c, ps);
      h->take();
      c.place(h, c.area, ps.other, ps);
      EXPECT_EQ(params_of(take_abandoned_gesture_ends(), ParamEdit::Tag::End), begun);
      h->send(move(c.grab.x + 6, c.grab.y - 30));
      h->send(release());
      EXPECT_EQ(tags(h->take()), "");
      EXPECT_FALSE(h->widget().is_dragging(h->tree));
    }
    EXPECT_FALSE(has_abandoned_gesture_ends()) << "ended once, not again when dropped";

    // Rebuilt on its own parameters, as after every message: the drag goes on.
    {
      auto h = dragged(c, ps);
      h->take();
      c.place(h, c.area, ps.main, ps);
      EXPECT_FALSE(has_abandoned_gesture_ends());
      h->send(release());
      EXPECT_EQ(params_of(h->take(), ParamEdit::Tag::End), begun);
    }
    EXPECT_FALSE(has_abandoned_gesture_ends());
  }
}

TEST(CutShortDrags, AWidgetRebuiltDisabledEndsItsDragOnThatRebuild) {
  struct DisabledCase {
    const char* name;
    Rectangle area;
    Point grab;
    std::function<void(std::unique_ptr<Harness>& h, Rectangle area, const FakeParam& p, bool disabled)> place;
  };
  const DisabledCase cases[] = {
      {"knob", {0, 0, 100, 100}, {22, 22},
       [](auto& h, Rectangle a, const FakeParam& p, bool off) { put(h, a, widgets::Knob(p).disabled(off)); }},
      {"modulation slider", {0, 0, 200, 12}, {100, 6},
       [](auto& h, Rectangle a, const FakeParam& p, bool off) { put(h, a, widgets::ModPageSlider(p).disabled(off)); }},
  };
  for (const DisabledCase& c : cases) {
    SCOPED_TRACE(c.name);
    take_abandoned_gesture_ends();
    Params ps;
    std::unique_ptr<Harness> h;
    c.place(h, c.area, ps.main, false);
    h->send(move(c.grab.x, c.grab.y));
    h->send(press());
    h->send(move(c.grab.x + 3, c.grab.y - 9));
    ASSERT_EQ(params_of(h->take(), ParamEdit::Tag::Begin), std::vector<const framework::Param*>{&ps.main});

    c.place(h, c.area, ps.main, true);  // the host switched its effect off
    EXPECT_EQ(params_of(take_abandoned_gesture_ends(), ParamEdit::Tag::End),
              std::vector<const framework::Param*>{&ps.main});
    h->send(move(c.grab.x + 6, c.grab.y - 30));
    c.place(h, c.area, ps.main, false);  // and on again before the release
    h->send(move(c.grab.x + 9, c.grab.y - 40));
    h->send(release());
    EXPECT_EQ(tags(h->take()), "") << "the drag ended with the rebuild, and stays ended";
    h.reset();
    EXPECT_FALSE(has_abandoned_gesture_ends());
  }
}

TEST(CutShortDrags, AKeyboardDroppedUnderAHeldKeyLeavesThatNote) {
  const Rectangle bounds{0, 0, 1080, 56};
  take_abandoned_gesture_ends();
  widgets::take_abandoned_notes();
  {
    tolvanel::test::LeafHarness<widgets::KeyMessage> h(widgets::Keyboard(), bounds);
    h.send(move(15, 50));  // C2
    h.send(press());
    h.send(move(45, 50));  // slid to D2
  }
  EXPECT_EQ(widgets::take_abandoned_notes(), std::vector<std::uint8_t>{38});
  {
    tolvanel::test::LeafHarness<widgets::KeyMessage> h(widgets::Keyboard(), bounds);
    h.send(move(15, 50));
    h.send(press());
    h.send(move(15, 80));  // slid off the keys: the note ended then
  }
  EXPECT_FALSE(widgets::has_abandoned_notes());
}

}  // namespace
}  // namespace palewick
