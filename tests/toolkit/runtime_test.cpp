// The runtime: event broadcast and capture, subscriptions, tree state across
// rebuilds, click tracking, message mapping, tasks and the display list.
#include <gtest/gtest.h>

#include "support/toolkit.h"
#include "toolkit/core/click.h"
#include "toolkit/runtime/application.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_input.h"

namespace toolkit {
namespace {

using namespace testing;
using M = std::string;

// An application whose view is built by a function of its state, recording
// every message and every status the subscription sees.
struct TestApp {
  using Message = M;
  std::function<Element<M>(const TestApp&)> build;
  std::vector<M> received;
  std::vector<Status> statuses;
  int generation = 0;
  std::optional<Task> next_task;

  std::optional<Task> update(M m) {
    received.push_back(m);
    ++generation;
    auto t = std::move(next_task);
    next_task.reset();
    return t;
  }
  Element<M> view() const { return build(*this); }
  Subscription<M> subscription() {
    return Subscription<M>::on_event([this](const Event& e, Status s) -> std::optional<M> {
      if (is_left_press(e)) statuses.push_back(s);
      return std::nullopt;
    });
  }
};

TEST(Runtime, EventsReachEveryWidgetAndCaptureOnlyMarksThem) {
  std::vector<std::string> log;
  TestApp app;
  app.build = [&](const TestApp&) {
    Row<M> row;
    row.push(Probe("a", &log, true));
    row.push(Probe("b", &log));
    return Element<M>(std::move(row));
  };
  Runtime<TestApp> rt(std::move(app), fonts(), {100, 100});
  rt.dispatch(move(5, 5));  // over a only
  rt.dispatch(press());
  // b sees the press although a captured it, and knows it was captured.
  EXPECT_EQ(log, (std::vector<std::string>{"a:free", "b:captured"}));
  EXPECT_EQ(rt.app().received, (std::vector<M>{"a#1", "b#1"}));
  EXPECT_EQ(rt.app().statuses, (std::vector<Status>{Status::Captured}));

  rt.dispatch(move(50, 50));  // over neither: nobody captures
  rt.dispatch(press());
  EXPECT_EQ(rt.app().statuses.back(), Status::Ignored);
}

TEST(Runtime, TreeStateSurvivesRebuildsAndIsFreshForAnotherType) {
  TestApp app;
  app.build = [](const TestApp& a) {
    Row<M> row;
    // After three messages the first place holds a space instead of a probe.
    if (a.generation < 3) row.push(Probe("p", nullptr));
    else row.push(Space<M>(px(10), px(10)));
    row.push(Probe("q", nullptr));
    return Element<M>(std::move(row));
  };
  Runtime<TestApp> rt(std::move(app), fonts(), {100, 100});
  rt.dispatch(press());  // p#1 q#1: rebuilt after these messages
  EXPECT_EQ(rt.app().received, (std::vector<M>{"p#1", "q#1"}));
  rt.dispatch(press());  // the counts carry over the rebuild
  EXPECT_EQ(rt.app().received.back(), "q#2");
  EXPECT_EQ(rt.app().received[2], "p#2");
  // generation is 4 now: the space took p's place; q keeps its state.
  rt.dispatch(press());
  EXPECT_EQ(rt.app().received.back(), "q#3");

  // A probe coming back where the space was starts from zero.
  rt.app().generation = 0;
  rt.send("reset");
  rt.dispatch(press());
  EXPECT_EQ(rt.app().received[rt.app().received.size() - 2], "p#1");
}

TEST(Runtime, ClickTrackerCountsDoubleAndTripleClicks) {
  using mouse::Button;
  using mouse::Click;
  const auto t0 = Click::Clock::time_point{} + std::chrono::seconds(10);
  const auto ms = [&](int n) { return t0 + std::chrono::milliseconds(n); };
  struct Case {
    const char* what;
    Point second;
    Button button;
    int after_ms;
    Click::Kind expected;
  };
  const Case cases[] = {
      {"quick and close", {103, 100}, Button::Left, 200, Click::Kind::Double},
      {"at 300 ms", {100, 100}, Button::Left, 300, Click::Kind::Double},
      {"too late", {100, 100}, Button::Left, 301, Click::Kind::Single},
      {"6 px away", {106, 100}, Button::Left, 100, Click::Kind::Double},
      {"too far", {104.5f, 104.5f}, Button::Left, 100, Click::Kind::Single},
      {"other button", {100, 100}, Button::Right, 100, Click::Kind::Single},
  };
  for (const Case& c : cases) {
    auto first = Click::make({100, 100}, Button::Left, std::nullopt, t0);
    auto second = Click::make(c.second, c.button, first, ms(c.after_ms));
    EXPECT_EQ(second.kind(), c.expected) << c.what;
  }
  // A series: single, double, triple (acts as a single press), then double again.
  std::optional<Click> last;
  std::vector<Click::Kind> kinds;
  for (int i = 0; i < 4; ++i) {
    last = Click::make({50, 50}, Button::Left, last, ms(100 * i));
    kinds.push_back(last->kind());
  }
  EXPECT_EQ(kinds, (std::vector<Click::Kind>{Click::Kind::Single, Click::Kind::Double, Click::Kind::Triple,
                                             Click::Kind::Double}));
}

TEST(Runtime, MappedElementsDeliverTheOuterMessageType) {
  struct App {
    using Message = int;
    std::vector<int> got;
    void update(int m) { got.push_back(m); }
    Element<int> view() {
      return Element<M>(Probe("x", nullptr)).map([](M s) { return int(s.size()); });
    }
  };
  Runtime<App> rt(App{}, fonts(), {50, 50});
  rt.dispatch(press());
  EXPECT_EQ(rt.app().got, (std::vector<int>{3}));  // "x#1"
}

// A widget whose overlay sees presses like a probe: it logs whether the press
// was captured before it and captures presses when asked to.
struct OverlayProbe : Widget<M> {
  std::string name;
  std::vector<std::string>* log;
  bool capture;
  OverlayProbe(std::string n, std::vector<std::string>* l, bool cap) : name(std::move(n)), log(l), capture(cap) {}
  Sizing size() const override { return {px(10), px(10)}; }
  Node layout(Tree&, TextMeasure&, const Limits&) override { return Node(Size{10, 10}); }
  void draw(const Tree&, render::Renderer&, const DrawStyle&, const Node&, Cursor, const Rectangle&) const override {}
  struct Layer : Overlay<M> {
    const OverlayProbe& owner;
    explicit Layer(const OverlayProbe& o) : owner(o) {}
    Node layout(TextMeasure&, Size) override { return Node(Size{1, 1}); }
    void draw(render::Renderer&, const DrawStyle&, const Node&, Cursor) override {}
    void update(const Event& e, const Node&, Cursor, Shell<M>& shell) override {
      if (!is_left_press(e)) return;
      owner.log->push_back(owner.name + (shell.is_event_captured() ? ":captured" : ":free"));
      if (owner.capture) shell.capture_event();
    }
    bool is_over(const Node&, Point) const override { return false; }
  };
  std::unique_ptr<Overlay<M>> overlay(Tree&, const Node&, Vector) override { return std::make_unique<Layer>(*this); }
};

TEST(Runtime, CapturePassesThroughAMapIntoTheChildAndBackOut) {
  // Each case: two widgets side by side (or two overlays) seeing one press;
  // `first` captures it, `second` reports what it saw. Either one is mapped.
  auto lift = [](Element<M> e) { return std::move(e).map([](M m) { return m; }); };
  struct Case {
    const char* what;
    std::function<Element<M>(std::vector<std::string>*)> first, second;
  };
  const Case cases[] = {
      {"into a mapped widget", [](auto* l) { return Element<M>(Probe("first", l, true)); },
       [&](auto* l) { return lift(Probe("second", l)); }},
      {"out of a mapped widget", [&](auto* l) { return lift(Probe("first", l, true)); },
       [](auto* l) { return Element<M>(Probe("second", l)); }},
      {"into a mapped overlay", [](auto* l) { return Element<M>(OverlayProbe("first", l, true)); },
       [&](auto* l) { return lift(OverlayProbe("second", l, false)); }},
      {"out of a mapped overlay", [&](auto* l) { return lift(OverlayProbe("first", l, true)); },
       [](auto* l) { return Element<M>(OverlayProbe("second", l, false)); }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    TestApp app;
    app.build = [&](const TestApp&) {
      Row<M> row;
      row.push(c.first(&log));
      row.push(c.second(&log));
      return Element<M>(std::move(row));
    };
    Runtime<TestApp> rt(std::move(app), fonts(), {100, 100});
    rt.dispatch(move(5, 5));  // over the first probe
    rt.dispatch(press());
    EXPECT_EQ(log.back(), "second:captured") << c.what;
    EXPECT_EQ(rt.app().statuses, (std::vector<Status>{Status::Captured})) << c.what;
  }
}

TEST(Runtime, ButtonPublishesOnReleaseOverItself) {
  TestApp app;
  app.build = [](const TestApp&) {
    return Element<M>(Button<M>(Space<M>(px(40), px(20))).on_press("pressed").padding(0));
  };
  Runtime<TestApp> rt(std::move(app), fonts(), {200, 200});
  rt.dispatch(move(10, 10));
  rt.dispatch(press());
  rt.dispatch(move(100, 100));  // dragged off before releasing: no press
  rt.dispatch(release());
  EXPECT_TRUE(rt.app().received.empty());
  rt.dispatch(move(10, 10));
  rt.dispatch(press());
  rt.dispatch(release());
  EXPECT_EQ(rt.app().received, (std::vector<M>{"pressed"}));
  EXPECT_EQ(rt.interaction(), Interaction::Pointer);
  rt.dispatch(move(100, 100));
  EXPECT_EQ(rt.interaction(), Interaction::None);
}

TEST(Runtime, FocusTaskFocusesTheFieldWithThatId) {
  TestApp app;
  app.build = [](const TestApp& a) {
    std::string value;
    for (auto& m : a.received)
      if (m.rfind("input:", 0) == 0) value = m.substr(6);
    Column<M> col;
    col.push(TextInput<M>("Search", "").id({"other"}).on_input([](std::string s) { return "other:" + s; }));
    col.push(TextInput<M>("Search", value).id({"search"}).on_input([](std::string s) { return "input:" + s; })
                 .on_submit("submit"));
    return Element<M>(std::move(col));
  };
  Runtime<TestApp> rt(std::move(app), fonts(), {300, 200});
  EXPECT_FALSE(rt.wants_keyboard());
  EXPECT_FALSE(rt.take_focus_change());
  rt.app().next_task = Task::focus_widget({"search"});
  rt.send("open");
  EXPECT_TRUE(rt.wants_keyboard());
  EXPECT_TRUE(rt.take_focus_change());  // the window takes the input focus now
  EXPECT_FALSE(rt.take_focus_change());
  rt.dispatch(type("o"));
  rt.dispatch(type("k"));
  rt.dispatch(key(keyboard::Named::Enter));
  EXPECT_EQ(rt.app().received, (std::vector<M>{"open", "input:o", "input:ok", "submit"}));
  // The focused field captures Enter, so a filter can tell it apart from a free one.
  rt.dispatch(key(keyboard::Named::Escape));  // leaves the field
  EXPECT_FALSE(rt.wants_keyboard());
}

// A widget that, on a press, asks for a frame at an instant of the test's.
struct TimedProbe : Widget<M> {
  Instant when;
  explicit TimedProbe(Instant w) : when(w) {}
  Sizing size() const override { return {px(10), px(10)}; }
  Node layout(Tree&, TextMeasure&, const Limits&) override { return Node(Size{10, 10}); }
  void draw(const Tree&, render::Renderer&, const DrawStyle&, const Node&, Cursor, const Rectangle&) const override {}
  void update(Tree&, const Event& e, const Node&, Cursor, Shell<M>& shell, const Rectangle&) override {
    if (is_left_press(e)) shell.request_redraw_at(when);
  }
};

TEST(Runtime, TimedRedrawsComeAtTheirInstantsFromWidgetsAndFromUpdates) {
  const Instant t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const auto s = [&](int n) { return t0 + std::chrono::seconds(n); };
  int builds = 0;
  TestApp app;
  app.build = [&](const TestApp&) {
    ++builds;
    // A mapped widget asks too: the request passes through the map.
    Row<M> row;
    row.push(Element<M>(TimedProbe(s(5))).map([](M m) { return m; }));
    row.push(TimedProbe(s(1)));
    return Element<M>(std::move(row));
  };
  Runtime<TestApp> rt(std::move(app), fonts(), {100, 100});
  render::DisplayList list;
  rt.draw(list, {});
  EXPECT_EQ(rt.next_timed_redraw(), std::nullopt);

  rt.dispatch(press());  // both widgets ask; the earlier instant comes first
  EXPECT_EQ(rt.next_timed_redraw(), s(1));
  rt.app().next_task = Task::redraw_at(s(3));  // a notice that ends
  rt.send("notice");
  rt.app().next_task = Task::redraw_at(s(2));  // a flash that ends sooner
  rt.send("flash");
  rt.draw(list, {});

  // Each instant in turn: the widgets' ones draw, the application's ones build the view again.
  struct Step {
    Instant now;
    bool redraw;
    int builds;
    std::optional<Instant> next;
  };
  const int b = builds;
  const Step steps[] = {
      {s(1) - std::chrono::nanoseconds(1), false, b, s(1)},
      {s(1), true, b, s(2)},
      {s(2), true, b + 1, s(3)},
      {s(4), true, b + 2, s(5)},  // a late call catches up with what is due
      {s(6), true, b + 2, std::nullopt},
      {s(7), false, b + 2, std::nullopt},
  };
  for (const Step& st : steps) {
    rt.run_timers(st.now);
    EXPECT_EQ(rt.needs_redraw(), st.redraw) << (st.now - t0).count();
    EXPECT_EQ(builds, st.builds) << (st.now - t0).count();
    EXPECT_EQ(rt.next_timed_redraw(), st.next) << (st.now - t0).count();
    rt.draw(list, {});
  }
}

// A widget that asks for a frame at an instant of the test's while it draws.
struct DrawTimedProbe : Widget<M> {
  Instant when;
  explicit DrawTimedProbe(Instant w) : when(w) {}
  Sizing size() const override { return {px(10), px(10)}; }
  Node layout(Tree&, TextMeasure&, const Limits&) override { return Node(Size{10, 10}); }
  void draw(const Tree&, render::Renderer& r, const DrawStyle&, const Node&, Cursor, const Rectangle&) const override {
    r.request_redraw_at(when);
  }
};

TEST(Runtime, AFrameAskedForWhileDrawingComesAtItsInstant) {
  const Instant t = std::chrono::steady_clock::now() + std::chrono::hours(1);
  TestApp app;
  app.build = [&](const TestApp&) { return Element<M>(Element<M>(DrawTimedProbe(t)).map([](M m) { return m; })); };
  Runtime<TestApp> rt(std::move(app), fonts(), {100, 100});
  EXPECT_EQ(rt.next_timed_redraw(), std::nullopt) << "nothing drawn yet";
  render::DisplayList list;
  rt.draw(list, {});
  EXPECT_EQ(rt.next_timed_redraw(), t);
  EXPECT_FALSE(rt.needs_redraw());
  rt.run_timers(t);
  EXPECT_TRUE(rt.needs_redraw());
  // A picture drawn without a runtime asks nobody.
  render::Renderer bare(list);
  bare.request_redraw_at(t);
}

// An application that keeps the keyboard while it says so, with no field focused.
struct KeepingApp : TestApp {
  bool keeps = false;
  bool keeps_keyboard() const { return keeps; }
};

TEST(Runtime, AnApplicationKeepsTheKeyboardWhileItSaysSo) {
  KeepingApp app;
  app.build = [](const TestApp&) { return Element<M>(TextInput<M>("Search", "").id({"search"})); };
  Runtime<KeepingApp> rt(std::move(app), fonts(), {300, 200});
  EXPECT_FALSE(rt.wants_keyboard());
  rt.app().keeps = true;
  EXPECT_TRUE(rt.wants_keyboard()) << "no field has the focus";
  rt.app().keeps = false;
  EXPECT_FALSE(rt.wants_keyboard());
}

TEST(Runtime, DisplayListOfASmallViewIsInPaintersOrder) {
  TestApp app;
  app.build = [](const TestApp&) {
    ContainerLook look;
    look.background = Color::from_hex(0x202020);
    look.border = {Color::from_hex(0xFF8A3D), 1, Radius(4)};
    look.text_color = Color::from_hex(0xE9EBEE);
    Column<M> col;
    col.padding(10).spacing(5);
    col.push(Text<M>("Tolvanel").size(12));
    col.push(Space<M>(px(50), px(8)));
    return Element<M>(Container<M>(std::move(col)).look(look).width(px(200)).clip());
  };
  Runtime<TestApp> rt(std::move(app), fonts(), {400, 300});
  render::DisplayList list;
  rt.draw(list, DrawStyle{});
  ASSERT_EQ(list.size(), 4u);
  auto* q = std::get_if<render::cmd::Quad>(&list.commands[0]);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->quad.bounds.width, 200);
  EXPECT_EQ(q->quad.border.radius.top_left(), 4);
  EXPECT_TRUE(std::holds_alternative<render::cmd::PushClip>(list.commands[1]));
  auto* t = std::get_if<render::cmd::Text>(&list.commands[2]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text.content, "Tolvanel");
  EXPECT_EQ(t->position, (Point{10, 10}));
  EXPECT_EQ(t->color, Color::from_hex(0xE9EBEE));  // inherited from the container's look
  EXPECT_FLOAT_EQ(t->text.line_height.pixels(t->text.size), 15.6f);
  EXPECT_TRUE(std::holds_alternative<render::cmd::PopClip>(list.commands[3]));
  EXPECT_FALSE(rt.needs_redraw());
}

TEST(Runtime, MailboxMessagesArriveOnTheNextFrame) {
  auto mailbox = std::make_shared<Mailbox<M>>();
  int woken = 0;
  TestApp app;
  app.build = [](const TestApp&) { return Element<M>(Space<M>(px(1), px(1))); };
  Runtime<TestApp> rt(std::move(app), fonts(), {10, 10}, mailbox);
  rt.set_waker([&] { ++woken; });
  mailbox->post("from another thread");
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(rt.app().received.empty());
  rt.on_frame();
  EXPECT_EQ(rt.app().received, (std::vector<M>{"from another thread"}));
}

}  // namespace
}  // namespace toolkit

namespace toolkit {
namespace {

TEST(Subscription, FiltersOfBatchesAndMapsAnswerInTheOrderTheyWereGiven) {
  using S = Subscription<int>;
  const auto answer = [](int n) { return [n](const Event&, Status) -> std::optional<int> { return n; }; };
  const auto none = [](const Event&, Status) -> std::optional<int> { return std::nullopt; };
  S inner = S::batch(S::on_event(answer(1)), S::on_event(none), S::on_event(answer(2)));
  inner.push(answer(3));
  std::vector<S> parts;
  parts.push_back(S::on_event(answer(4)));
  parts.push_back(S::none());
  const auto all = Subscription<std::string>::batch(
      std::move(inner).map([](int n) { return "a" + std::to_string(n); }),
      S::batch(std::move(parts)).map([](int n) { return "b" + std::to_string(n); }));
  EXPECT_EQ(all.size(), 5u);
  std::vector<std::string> out;
  all.collect(testing::press(), Status::Ignored, out);
  EXPECT_EQ(out, (std::vector<std::string>{"a1", "a2", "a3", "b4"}));
}

}  // namespace
}  // namespace toolkit
