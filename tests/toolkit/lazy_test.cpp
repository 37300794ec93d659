// Memoised subtrees: a view built with lazies draws what the same view built
// without them draws, frame after frame, while a lazy whose key stays keeps
// its content, its state and its drawing.
#include <gtest/gtest.h>

#include <sstream>

#include "support/display_list.h"
#include "support/toolkit.h"
#include "toolkit/core/view_key.h"
#include "toolkit/runtime/application.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/lazy.h"
#include "toolkit/widgets/pick_list.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace toolkit {
namespace {

using namespace testing;
using M = std::string;

struct Counts {
  int builds = 0;  // of the swatch's subtree
  int draws = 0;   // of the swatch
  int asks = 0;    // for the swatch's overlay, mouse interaction or dragging
};

// A square whose colour shows its value, lighter under the cursor. A press on
// it publishes, or asks for a frame at an instant, or both; a live one says
// it draws afresh at every frame, and one may ask for a frame while drawing.
struct Swatch : Widget<M> {
  struct State {
    int presses = 0;
  };
  int value = 0;
  bool live = false;
  std::optional<Instant> frame_at;
  std::optional<Instant> drawn_frame_at;  // asked for at every draw
  Counts* counts = nullptr;

  Sizing size() const override { return {Length::fixed(20), Length::fixed(20)}; }
  Node layout(Tree&, TextMeasure&, const Limits& l) override {
    return Node(l.resolve(size().width, size().height, {20, 20}));
  }
  void draw(const Tree& t, render::Renderer& r, const DrawStyle&, const Node& n, Cursor c,
            const Rectangle&) const override {
    ++counts->draws;
    const float shade = 0.1f * float(value % 10) + (c.is_over(n.bounds()) ? 0.05f : 0.0f);
    r.fill_quad(render::Quad{n.bounds(), {}, {}}, Color{shade, 0.2f, float(t.state_as<State>().presses % 5) / 5, 1});
    if (live) r.mark_live();
    if (drawn_frame_at) r.request_redraw_at(*drawn_frame_at);
  }
  Interaction mouse_interaction(const Tree&, const Node& n, Cursor c, const Rectangle&) const override {
    ++counts->asks;
    return c.is_over(n.bounds()) ? Interaction::Pointer : Interaction::None;
  }
  bool is_dragging(const Tree&) const override {
    ++counts->asks;
    return false;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree&, const Node&, Vector) override {
    ++counts->asks;
    return nullptr;
  }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  void update(Tree& t, const Event& e, const Node& n, Cursor c, Shell<M>& shell, const Rectangle&) override {
    if (!is_left_press(e) || !c.is_over(n.bounds())) return;
    ++t.state_as<State>().presses;
    if (frame_at) shell.request_redraw_at(*frame_at);
    else shell.publish("pressed");
  }
};

struct Page {
  int value = 1;    // what the swatch shows: its key
  float gap = 10;   // room above the swatch
  int other = 0;    // shown beside it, outside the lazy
  bool live = false;
  std::optional<Instant> frame_at;
  std::optional<Instant> drawn_frame_at;
};

struct App {
  using Message = M;
  bool memoised = true;
  Page page;
  Counts* counts = nullptr;
  void update(M) {}
  Element<M> view() const {
    Swatch s;
    s.value = page.value, s.live = page.live, s.frame_at = page.frame_at, s.counts = counts;
    s.drawn_frame_at = page.drawn_frame_at;
    const auto build = [s, counts = counts](const auto&) {
      ++counts->builds;
      return Element<M>(Swatch(s));
    };
    ViewKey key;
    key.add(page.value).add(page.live).add(page.frame_at.has_value()).add(page.drawn_frame_at.has_value());
    Column<M> col;
    col.push(Space<M>(px(40), px(page.gap)));
    if (memoised) col.push(lazy<M>(key, build).width(px(20)).height(px(20)));
    else col.push(build(key));
    col.push(Text<M>("other " + std::to_string(page.other)).size(11));
    return Element<M>(std::move(col));
  }
};

// The list as text, groups read in place: equal texts, equal drawings.
std::string describe(const render::DisplayList& list) {
  std::ostringstream out;
  tolvanel::test::for_each_command(list, [&](const render::Command& c) {
    out << c.index() << ':';
    if (auto* q = std::get_if<render::cmd::Quad>(&c)) {
      const Rectangle& b = q->quad.bounds;
      const Color col = std::get<Color>(q->background);
      out << b.x << ',' << b.y << ',' << b.width << ',' << b.height << '/' << col.r << ',' << col.b;
    } else if (auto* t = std::get_if<render::cmd::Text>(&c)) {
      out << t->text.content << '@' << t->position.x << ',' << t->position.y;
    }
    out << ' ';
  });
  return out.str();
}

TEST(Lazy, DrawsWhatTheViewWithoutItDrawsAndRedrawsOnlyWhatItMust) {
  const Instant far = std::chrono::steady_clock::now() + std::chrono::hours(1);
  struct Step {
    const char* what;
    std::function<void(Runtime<App>&)> act;
    int builds, draws;  // of the memoised swatch during the step and its frame
  };
  const auto set = [](std::function<void(Page&)> f) {
    return [f](Runtime<App>& rt) {
      f(rt.app().page);
      rt.send("changed");
    };
  };
  const Step steps[] = {
      {"something outside changes", set([](Page& p) { p.other = 1; }), 0, 0},
      {"the cursor comes over the swatch", [](Runtime<App>& rt) { rt.dispatch(move(5, 15)); }, 0, 1},
      {"the cursor moves over it", [](Runtime<App>& rt) { rt.dispatch(move(6, 16)); }, 0, 1},
      {"the cursor leaves it", [](Runtime<App>& rt) { rt.dispatch(move(30, 15)); }, 0, 1},
      {"the cursor moves elsewhere", [](Runtime<App>& rt) { rt.dispatch(move(35, 40)); }, 0, 0},
      {"a press on it publishes", [](Runtime<App>& rt) {
         rt.dispatch(move(5, 15));
         rt.dispatch(press());
       }, 0, 1},
      {"the cursor leaves it again", [](Runtime<App>& rt) { rt.dispatch(move(35, 40)); }, 0, 1},
      {"a press elsewhere", [](Runtime<App>& rt) { rt.dispatch(press()); }, 0, 0},
      {"its key changes", set([](Page& p) { p.value = 2; }), 1, 1},
      {"it moves down", set([](Page& p) { p.gap = 14; }), 0, 1},
      {"the window grows", [](Runtime<App>& rt) { rt.resize({120, 90}); }, 0, 1},
      {"nothing changes", set([](Page&) {}), 0, 0},
      {"it asks for a far frame", set([&](Page& p) { p.frame_at = far; }), 1, 1},
      {"a press asks for that frame", [](Runtime<App>& rt) {
         rt.dispatch(move(5, 20));
         rt.dispatch(press());
       }, 0, 1},
      {"until that frame every frame draws it", [](Runtime<App>& rt) { rt.request_redraw(); }, 0, 1},
      {"and again", [](Runtime<App>& rt) { rt.request_redraw(); }, 0, 1},
      {"it asks for a far frame while drawing", set([&](Page& p) { p.frame_at.reset(), p.drawn_frame_at = far; }), 1, 1},
      {"until that frame every frame draws it again", [](Runtime<App>& rt) { rt.request_redraw(); }, 0, 1},
      {"it draws live", set([](Page& p) { p.drawn_frame_at.reset(), p.live = true; }), 1, 1},
      {"a live one draws at every frame", [](Runtime<App>& rt) { rt.request_redraw(); }, 0, 1},
  };
  Counts memo_counts, plain_counts;
  Runtime<App> memo(App{true, {}, &memo_counts}, fonts(), {100, 80});
  Runtime<App> plain(App{false, {}, &plain_counts}, fonts(), {100, 80});
  render::DisplayList a, b;
  memo.draw(a, {});
  plain.draw(b, {});
  ASSERT_EQ(memo_counts.builds, 1);
  ASSERT_EQ(memo_counts.draws, 1);
  EXPECT_EQ(describe(a), describe(b));
  bool waiting = false;
  for (const Step& step : steps) {
    const Counts before = memo_counts;
    step.act(memo);
    step.act(plain);
    a.clear(), b.clear();
    memo.draw(a, {});
    plain.draw(b, {});
    EXPECT_EQ(describe(a), describe(b)) << step.what;
    EXPECT_EQ(memo_counts.builds - before.builds, step.builds) << step.what;
    EXPECT_EQ(memo_counts.draws - before.draws, step.draws) << step.what;
    // The cursor's look is the same, and asked of the content once at most
    // while nothing inside changes (every time while it waits for a frame).
    EXPECT_EQ(memo.interaction(), plain.interaction()) << step.what;
    const int asks = memo_counts.asks;
    memo.interaction();
    a.clear();
    memo.draw(a, {});
    waiting = waiting || std::string(step.what) == "a press asks for that frame";  // an hour away
    if (!waiting) {
      EXPECT_EQ(memo_counts.asks, asks) << step.what;
    }
  }
}

TEST(Lazy, AFrameThatDrawsTheSameFragmentAgainDrawsOneGroup) {
  Counts counts;
  Runtime<App> rt(App{true, {}, &counts}, fonts(), {100, 80});
  render::DisplayList first, second;
  rt.draw(first, {});
  rt.send("unrelated");
  rt.draw(second, {});
  std::vector<const render::Fragment*> seen[2];
  int k = 0;
  for (const render::DisplayList* list : {&first, &second}) {
    for (const render::Command& c : list->commands)
      if (auto* g = std::get_if<render::cmd::Group>(&c)) seen[k].push_back(g->fragment.get());
    ++k;
  }
  ASSERT_EQ(seen[0].size(), 1u);
  EXPECT_EQ(seen[0], seen[1]);  // the very fragment: the damage tracking compares one pointer
}

TEST(Lazy, AMenuOfItsContentOpensAndChoosesThroughIt) {
  struct MenuApp {
    using Message = M;
    std::string selected = "b";
    int builds = 0;
    void update(M m) { selected = m; }
    Element<M> view() {
      return lazy<M>(selected, [this](const std::string& s) {
               ++builds;
               PickList<std::string, M> pl(std::vector<std::string>{"a", "b", "c"}, s,
                                           [](std::string v) { return v; }, [](const std::string& v) { return v; });
               pl.width(px(80)).text_size(10).padding(Padding(5, 10));
               return Element<M>(std::move(pl));
             })
          .width(px(80));  // the pick list's own lengths: 80 wide, as tall as its text
    }
  };
  Runtime<MenuApp> rt(MenuApp{}, fonts(), {200, 200});
  render::DisplayList list;
  rt.draw(list, {});
  const std::string arrow = tolvanel::test::texts(list).at(1);  // the field's icon
  rt.dispatch(move(20, 10));
  rt.dispatch(press());  // opens the menu: a change of the content's state draws it again
  rt.dispatch(release());
  list.clear();
  rt.draw(list, {});
  EXPECT_EQ(tolvanel::test::texts(list), (std::vector<std::string>{"b", arrow, "a", "b", "c"}));
  rt.dispatch(move(20, 23 + 23 * 2 + 10));  // over "c"
  rt.dispatch(press());
  rt.dispatch(release());
  EXPECT_EQ(rt.app().selected, "c");
  EXPECT_EQ(rt.app().builds, 2);
  list.clear();
  rt.draw(list, {});
  EXPECT_EQ(tolvanel::test::texts(list), (std::vector<std::string>{"c", arrow}));
}

TEST(ViewKey, EqualValuesGiveEqualKeysAndAnyDifferenceAnother) {
  const auto key = [](int page, float value, std::string_view text, std::optional<int> slot) {
    ViewKey k;
    return k.add(page).add(value).add(text).add(slot);
  };
  const ViewKey base = key(1, 0.5f, "Reverb", 2);
  EXPECT_EQ(base, key(1, 0.5f, "Reverb", 2));
  EXPECT_NE(base, key(2, 0.5f, "Reverb", 2));
  EXPECT_NE(base, key(1, 0.50001f, "Reverb", 2));
  EXPECT_NE(base, key(1, 0.5f, "Reverb ", 2));
  EXPECT_NE(base, key(1, 0.5f, "Reverb", std::nullopt));
  EXPECT_NE(base, key(1, 0.5f, "Reverb", 3));
  ViewKey a, b;
  EXPECT_NE(a.add(1).add(2), b.add(2).add(1));  // the order counts
}

}  // namespace
}  // namespace toolkit
