// The toolkit's own widgets: pick list and its menu, text field editing,
// scroll area, tooltip, mouse area, stack with a pinned element, and the
// element that builds its content from the window size; plus font matching.
#include <gtest/gtest.h>

#include "support/display_list.h"
#include "support/toolkit.h"
#include "toolkit/runtime/application.h"
#include "toolkit/text/font_registry.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/mouse_area.h"
#include "toolkit/widgets/pick_list.h"
#include "toolkit/widgets/scrollable.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/stack.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_editing.h"
#include "toolkit/widgets/text_input.h"
#include "toolkit/widgets/tooltip.h"

namespace toolkit {
namespace {

using namespace testing;
using M = std::string;

struct ViewApp {
  using Message = M;
  std::function<Element<M>(const ViewApp&)> build;
  std::vector<M> received;
  void update(M m) { received.push_back(std::move(m)); }
  Element<M> view() const { return build(*this); }
};

Runtime<ViewApp> run(std::function<Element<M>(const ViewApp&)> build, Size window = {400, 300}) {
  return Runtime<ViewApp>(ViewApp{std::move(build), {}}, fonts(), window);
}

using tolvanel::test::commands_of;
using tolvanel::test::texts;

Element<M> zoom_list(std::string selected, size_t count = 5, float y = 0) {
  std::vector<std::string> options;
  for (size_t i = 0; i < count; ++i) options.push_back("option " + std::to_string(i));
  PickList<std::string, M> pl(options, selected, [](std::string s) { return "chose " + s; },
                              [](const std::string& s) { return s; });
  pl.width(px(120)).text_size(10).padding(Padding(5, 10));
  Column<M> col;
  col.push(Space<M>(px(1), px(y)));
  col.push(std::move(pl));
  return Element<M>(std::move(col));
}

TEST(PickList, OpensAMenuAndSelectsTheRowUnderThePress) {
  auto rt = run([](const ViewApp&) { return zoom_list("option 1"); });
  // Each row is 10 * 1.3 + 10 = 23 px high; the field too.
  rt.dispatch(move(20, 10));
  EXPECT_EQ(rt.interaction(), Interaction::Pointer);
  rt.dispatch(press());
  render::DisplayList list;
  rt.draw(list, {});
  // The menu is drawn after the field (over everything), starting with the selected row lit.
  auto t = texts(list);
  ASSERT_EQ(t.size(), 7u);  // field text, arrow, five rows
  EXPECT_EQ(t[0], "option 1");
  EXPECT_EQ(t[1], icons::DROPDOWN_ARROW);
  EXPECT_EQ(t[6], "option 4");

  rt.dispatch(move(20, 23 + 3 * 23 + 10));  // over row 3
  rt.dispatch(press());
  EXPECT_EQ(rt.app().received, (std::vector<M>{"chose option 3"}));
  list.clear();
  rt.draw(list, {});
  EXPECT_EQ(texts(list).size(), 2u);  // closed again
}

TEST(PickList, PressOutsideClosesAndAPressOnTheFieldToggles) {
  auto rt = run([](const ViewApp&) { return zoom_list("option 0"); });
  rt.dispatch(move(20, 10));
  rt.dispatch(press());
  rt.dispatch(press());  // on the field again: closes
  render::DisplayList list;
  rt.draw(list, {});
  EXPECT_EQ(texts(list).size(), 2u);
  rt.dispatch(press());
  rt.dispatch(move(300, 250));
  rt.dispatch(press());
  list.clear();
  rt.draw(list, {});
  EXPECT_EQ(texts(list).size(), 2u);
  EXPECT_TRUE(rt.app().received.empty());
}

TEST(PickList, LongMenuOpensAboveOrScrolls) {
  // 10 rows (230 px) under a field at y = 200 in a 300 px window: no room
  // below (77 px), room above (200 px is not enough either), so it goes above,
  // clipped to the 200 px there and scrolled by the wheel.
  auto rt = run([](const ViewApp&) { return zoom_list("option 0", 10, 200); });
  rt.dispatch(move(20, 210));
  rt.dispatch(press());
  rt.dispatch(move(20, 100));
  EXPECT_EQ(rt.interaction(), Interaction::Pointer);  // over the menu, above the field
  rt.dispatch(move(20, 5));                           // the menu's top row
  rt.dispatch(wheel(-5));                             // scroll down by five rows (clamped to 30 px)
  rt.dispatch(press());
  ASSERT_EQ(rt.app().received.size(), 1u);
  EXPECT_EQ(rt.app().received[0], "chose option 1");  // 30 px scrolled: row 1 is at the top
}

TEST(PickList, OpenMenuHidesTheCursorFromWidgetsUnderIt) {
  auto rt = run([](const ViewApp&) {
    Column<M> col;
    col.push(zoom_list("option 0"));
    col.push(Button<M>(Space<M>(px(200), px(100))).on_press("button").padding(0));  // right under the field
    return Element<M>(std::move(col));
  });
  rt.dispatch(move(20, 10));
  rt.dispatch(press());
  rt.dispatch(move(20, 23 + 2 * 23 + 5));  // row 2 of the menu, over the button
  EXPECT_EQ(rt.interaction(), Interaction::Pointer);
  rt.dispatch(press());
  rt.dispatch(release());
  EXPECT_EQ(rt.app().received, (std::vector<M>{"chose option 2"}));
  rt.dispatch(press());  // the menu is closed now: the button takes the press
  rt.dispatch(release());
  EXPECT_EQ(rt.app().received.back(), "button");
}

// A line cut to its box ends in the ellipsis and fits; a line that fits, or a
// text without the setting, is drawn whole.
TEST(Text, EllipsisCutsALineToItsBox) {
  const std::string name = "Percussive Continental Cathedral";
  const TextRequest whole{name, Font{}, 12, LineHeight::rel(1.3f)};
  const float full = fonts().measure(whole).width;
  for (float width : {full * 0.5f, full * 0.9f}) {
    const std::string cut = ellipsize(fonts(), whole, width);
    SCOPED_TRACE(cut);
    EXPECT_TRUE(cut.ends_with("\u2026"));
    EXPECT_TRUE(name.starts_with(cut.substr(0, cut.size() - 3)));
    EXPECT_FALSE(cut.substr(0, cut.size() - 3).ends_with(" "));
    EXPECT_LE(fonts().measure({cut, Font{}, 12, LineHeight::rel(1.3f)}).width, width);
  }
  EXPECT_EQ(ellipsize(fonts(), whole, full), name);
  EXPECT_EQ(ellipsize(fonts(), whole, 2), "");

  auto texts_in = [&](float width, bool ellipsis) {
    auto rt = run([=](const ViewApp&) {
      Row<M> row;
      row.push(Text<M>(name).size(12).width(px(width)).ellipsis(ellipsis));
      return Element<M>(std::move(row));
    });
    render::DisplayList list;
    rt.draw(list, {});
    return texts(list);
  };
  const auto cut = texts_in(60, true);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_TRUE(cut[0].ends_with("\u2026"));
  EXPECT_EQ(texts_in(60, false), std::vector<std::string>{name});
  EXPECT_EQ(texts_in(full + 1, true), std::vector<std::string>{name});
}

// A filling text with an ellipsis takes only the width its line needs, so a
// mark after it follows its last letter; when the row is short the text gives
// way and the mark stays inside the row.
TEST(Text, EllipsisFillingTextKeepsWhatFollowsInsideTheRow) {
  auto layout_in = [&](std::string name, float width) {
    auto rt = run([=](const ViewApp&) {
      Row<M> row;
      row.push(Text<M>(name).size(12).width(Length::fill()).ellipsis());
      row.push(Text<M>("*").size(12));
      row.width(px(width));
      return Element<M>(std::move(row));
    });
    render::DisplayList list;
    rt.draw(list, {});
    return commands_of<render::cmd::Text>(list);
  };
  const float short_width = fonts().measure({"Reed", Font{}, 12, LineHeight::rel(1.3f)}).width;
  const auto loose = layout_in("Reed", 200);
  ASSERT_EQ(loose.size(), 2u);
  EXPECT_EQ(loose[0].text.content, "Reed");
  EXPECT_NEAR(loose[1].position.x, short_width, 0.5f);
  const auto tight = layout_in("Strings Ensemble Strings Ensemble", 80);
  ASSERT_EQ(tight.size(), 2u);
  EXPECT_TRUE(tight[0].text.content.ends_with("\u2026"));
  const float star = fonts().measure({"*", Font{}, 12, LineHeight::rel(1.3f)}).width;
  EXPECT_LE(tight[1].position.x + star, 80.5f);
}

TEST(TextEditing, KeysEditValueAndSelection) {
  using text_editing::Selection;
  using keyboard::Named;
  auto press_key = [](std::optional<Named> n, std::string text = "", bool shift = false, bool ctrl = false) {
    keyboard::KeyPressed k;
    k.key.named = n;
    if (!n) k.key.character = text;
    k.text = text;
    k.modifiers.shift = shift;
    k.modifiers.ctrl = ctrl;
    return k;
  };
  std::string v = "h\xC3\xA9llo";  // "héllo": é takes two bytes
  Selection sel{v.size(), v.size()};
  auto out = text_editing::apply_key(v, sel, press_key(Named::ArrowLeft, "", true));
  out = text_editing::apply_key(v, sel, press_key(Named::ArrowLeft, "", true));
  out = text_editing::apply_key(v, sel, press_key(Named::ArrowLeft, "", true));
  EXPECT_EQ(sel.start(), 3u);  // after "hé"
  out = text_editing::apply_key(v, sel, press_key(std::nullopt, "y"));
  ASSERT_TRUE(out.new_value);
  EXPECT_EQ(*out.new_value, "h\xC3\xA9y");
  v = *out.new_value;
  out = text_editing::apply_key(v, sel, press_key(Named::Backspace));
  out = text_editing::apply_key(*out.new_value, sel, press_key(Named::Backspace));
  EXPECT_EQ(*out.new_value, "h");  // the two-byte é went in one step
  v = *out.new_value;
  out = text_editing::apply_key(v, sel, press_key(std::nullopt, "a", false, true));
  EXPECT_EQ(sel.start(), 0u);
  EXPECT_EQ(sel.end(), 1u);
  EXPECT_FALSE(out.new_value);
  out = text_editing::apply_key(v, sel, press_key(Named::Enter));
  EXPECT_TRUE(out.submit && out.handled);
  out = text_editing::apply_key(v, sel, press_key(Named::ArrowUp));
  EXPECT_FALSE(out.handled);  // the field leaves up and down to others
  out = text_editing::apply_key(v, sel, press_key(std::nullopt, "\t"));
  EXPECT_FALSE(out.new_value);  // control characters do not enter the field
  EXPECT_EQ(text_editing::word_at("ab cd_e", 4).start(), 3u);
  EXPECT_EQ(text_editing::word_at("ab cd_e", 4).end(), 7u);
}

TEST(Scrollable, WheelMovesTheContentAndTheOffsetSurvivesRebuilds) {
  auto rt = run([](const ViewApp&) {
    Column<M> col;
    for (int i = 0; i < 20; ++i) col.push(Text<M>("row " + std::to_string(i)).size(10).height(px(20)));
    Scrollable<M> s(std::move(col));
    s.height(px(100)).width(px(200));
    return Element<M>(std::move(s));
  });
  auto first_text_y = [&] {
    render::DisplayList l;
    rt.draw(l, {});
    Vector shift;
    for (auto& c : l.commands) {
      if (auto* t = std::get_if<render::cmd::PushTranslation>(&c)) shift = shift + t->offset;
      if (auto* t = std::get_if<render::cmd::Text>(&c)) return t->position.y + shift.y;
    }
    return -1.0f;
  };
  EXPECT_EQ(first_text_y(), 0);
  render::DisplayList l;
  rt.draw(l, {});
  auto* clip = std::get_if<render::cmd::PushClip>(&l.commands[0]);
  ASSERT_NE(clip, nullptr);  // the content is clipped to the area
  EXPECT_EQ(clip->bounds, (Rectangle{0, 0, 200, 100}));
  rt.dispatch(move(50, 50));
  rt.dispatch(wheel(-1));  // one line down: 60 px
  EXPECT_EQ(first_text_y(), -60);
  rt.send("anything");  // rebuilds the view
  EXPECT_EQ(first_text_y(), -60);
  rt.dispatch(wheel(-10));  // clamped at 400 - 100
  EXPECT_EQ(first_text_y(), -300);
  rt.dispatch(move(300, 50));  // outside: the wheel is not for this area
  rt.dispatch(wheel(5));
  EXPECT_EQ(first_text_y(), -300);
  // The scroll bar sits at the right edge, 10 px wide.
  rt.dispatch(move(195, 50));
  EXPECT_EQ(rt.interaction(), Interaction::Idle);
}

TEST(Tooltip, AppearsAboveItsContentOverEverythingWhileHovered) {
  auto rt = run([](const ViewApp&) {
    Column<M> col;
    col.push(Space<M>(px(10), px(100)));
    Tooltip<M> tip(Space<M>(px(40), px(20)), Text<M>("Mod wheel").size(11));
    tip.gap(4).padding(Padding(4, 8));
    col.push(std::move(tip));
    col.push(Text<M>("after").size(11));
    return Element<M>(std::move(col));
  });
  render::DisplayList l;
  rt.draw(l, {});
  EXPECT_EQ(texts(l), (std::vector<std::string>{"after"}));
  rt.dispatch(move(20, 110));
  l.clear();
  rt.draw(l, {});
  ASSERT_EQ(texts(l), (std::vector<std::string>{"after", "Mod wheel"}));
  const render::cmd::Text* tip = nullptr;
  for (auto& c : l.commands)
    if (auto* t = std::get_if<render::cmd::Text>(&c)) tip = t;
  // Its box ends 4 px above the content's top (y = 100), 4 px of padding under the text.
  EXPECT_NEAR(tip->position.y + 11 * 1.3f + 4 + 4, 100, 0.01);
  rt.dispatch(move(300, 250));
  l.clear();
  rt.draw(l, {});
  EXPECT_EQ(texts(l).size(), 1u);
}

TEST(MouseArea, ReportsEnterExitPressAndItsCursor) {
  auto rt = run([](const ViewApp&) {
    MouseArea<M> area(Space<M>(px(50), px(50)));
    area.on_press("press").on_enter_at([](Point p) { return "enter " + std::to_string(int(p.x)); })
        .on_exit("exit").interaction(Interaction::Grab);
    return Element<M>(std::move(area));
  });
  rt.dispatch(move(70, 10));
  rt.dispatch(move(10, 10));
  EXPECT_EQ(rt.interaction(), Interaction::Grab);
  rt.dispatch(press());
  rt.dispatch(move(49.99f, 10));
  rt.dispatch(move(50, 10));  // half-open bounds: x = 50 is outside
  EXPECT_EQ(rt.app().received, (std::vector<M>{"enter 10", "press", "exit"}));
  EXPECT_EQ(rt.interaction(), Interaction::None);
}

// A leaf that drags: a press over it starts a drag that a release ends. It
// asks for Grab where the cursor is over it and for Grabbing while it drags.
struct Dragger : Widget<M> {
  struct State {
    bool dragging = false;
  };
  Sizing size() const override { return {px(40), px(40)}; }
  Node layout(Tree&, TextMeasure&, const Limits&) override { return Node(Size{40, 40}); }
  void draw(const Tree&, render::Renderer&, const DrawStyle&, const Node&, Cursor, const Rectangle&) const override {}
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  void update(Tree& t, const Event& e, const Node& n, Cursor c, Shell<M>& shell, const Rectangle&) override {
    auto& st = t.state_as<State>();
    if (is_left_press(e) && c.is_over(n.bounds())) {
      st.dragging = true;
      shell.capture_event();
    } else if (is_left_release(e) && st.dragging) {
      st.dragging = false;
      shell.capture_event();
    }
  }
  Interaction mouse_interaction(const Tree& t, const Node& n, Cursor c, const Rectangle&) const override {
    if (t.state_as<State>().dragging) return Interaction::Grabbing;
    return c.is_over(n.bounds()) ? Interaction::Grab : Interaction::None;
  }
  bool is_dragging(const Tree& t) const override { return t.state_as<State>().dragging; }
};

TEST(MouseAreaAndButton, ActOnlyOnPressesTheirContentDidNotCapture) {
  // A row of a capturing probe (0..10) and free room (10..50) inside the widget under test.
  auto content = [] {
    Row<M> row;
    row.push(Probe("knob", nullptr, true));
    row.push(Space<M>(px(40), px(10)));
    return Element<M>(std::move(row));
  };
  struct Case {
    const char* what;
    std::function<Element<M>()> build;
    float x;
    std::vector<M> expected;
  };
  const Case cases[] = {
      {"area, on the knob", [&] { return Element<M>(MouseArea<M>(content()).on_press("drag").on_release("drop")); },
       5, {"knob#1", "drop"}},  // the probe leaves the release free
      {"area, beside it", [&] { return Element<M>(MouseArea<M>(content()).on_press("drag").on_release("drop")); },
       20, {"knob#1", "drag", "drop"}},
      {"button, on the knob", [&] { return Element<M>(Button<M>(content()).on_press("pressed").padding(0)); },
       5, {"knob#1"}},
      {"button, beside it", [&] { return Element<M>(Button<M>(content()).on_press("pressed").padding(0)); },
       20, {"knob#1", "pressed"}},
      {"area, a drag inside it", [&] {
         return Element<M>(MouseArea<M>(Row<M>().add(Dragger())).on_press("drag").on_release("drop"));
       }, 5, {}},
  };
  for (const Case& c : cases) {
    auto rt = run([&](const ViewApp&) { return c.build(); });
    rt.dispatch(move(c.x, 5));
    rt.dispatch(press());
    rt.dispatch(release());
    EXPECT_EQ(rt.app().received, c.expected) << c.what;
  }
}

TEST(Cursor, ADraggingWidgetWinsOverTheHoveredOneInEveryContainer) {
  // A 40 px dragger and a 40 px button side by side, in either order, in several containers.
  auto button = [] { return Element<M>(Button<M>(Space<M>(px(40), px(40))).on_press("b").padding(0)); };
  auto at = [](Element<M> e, float x) { return Element<M>(Pin<M>(std::move(e), {x, 0})); };
  struct Case {
    const char* what;
    std::function<Element<M>()> build;
    float dragger_x, button_x;
  };
  const Case cases[] = {
      {"row, dragger first", [&] { return Element<M>(Row<M>().add(Dragger()).push(button())); }, 20, 60},
      {"row, button first", [&] { return Element<M>(Row<M>().push(button()).add(Dragger())); }, 60, 20},
      {"stack, dragger in the lower layer",
       [&] { return Element<M>(Stack<M>().push(Space<M>(px(80), px(40))).push(at(Dragger(), 0)).push(at(button(), 40))); },
       20, 60},
      {"mapped, in a scroll area", [&] {
         Row<M> r;
         r.push(button()).push(Element<M>(Dragger()).map([](M m) { return m; }));
         Scrollable<M> sc(std::move(r));
         sc.height(px(40)).width(px(200));
         return Element<M>(std::move(sc));
       }, 60, 20},
  };
  for (const Case& c : cases) {
    auto rt = run([&](const ViewApp&) { return c.build(); });
    rt.dispatch(move(c.button_x, 20));
    EXPECT_EQ(rt.interaction(), Interaction::Pointer) << c.what;
    rt.dispatch(move(c.dragger_x, 20));
    EXPECT_EQ(rt.interaction(), Interaction::Grab) << c.what;
    rt.dispatch(press());
    rt.dispatch(move(c.button_x, 20));  // dragged over the button
    EXPECT_EQ(rt.interaction(), Interaction::Grabbing) << c.what;
    rt.dispatch(move(300, 250));  // and beyond every widget
    EXPECT_EQ(rt.interaction(), Interaction::Grabbing) << c.what;
    rt.dispatch(release());
    EXPECT_EQ(rt.interaction(), Interaction::None) << c.what;
  }
}

TEST(Cursor, WidgetsAnswerNoCursorWhereTheCursorIsNot) {
  // Each widget at the top-left corner of the window; (5, 5) is over it, (390, 290) is not.
  struct Case {
    const char* what;
    std::function<Element<M>()> build;
    Interaction over;
  };
  const Case cases[] = {
      {"button", [] { return Element<M>(Button<M>(Space<M>(px(40), px(20))).on_press("b")); }, Interaction::Pointer},
      {"disabled button", [] { return Element<M>(Button<M>(Space<M>(px(40), px(20)))); }, Interaction::None},
      {"mouse area", [] { return Element<M>(MouseArea<M>(Space<M>(px(40), px(20))).interaction(Interaction::Grab)); },
       Interaction::Grab},
      {"pick list", [] { return zoom_list("option 0"); }, Interaction::Pointer},
      {"text field",
       [] { return Element<M>(TextInput<M>("", "").width(px(100)).on_input([](std::string s) { return s; })); },
       Interaction::Text},
      {"scroll bar", [] {
         Scrollable<M> sc(Space<M>(px(10), px(400)));
         sc.height(px(100)).width(px(10));
         return Element<M>(std::move(sc));
       }, Interaction::Idle},
      {"tooltip over a button", [] {
         return Element<M>(Tooltip<M>(Button<M>(Space<M>(px(40), px(20))).on_press("b"), Text<M>("tip")));
       }, Interaction::Pointer},
  };
  for (const Case& c : cases) {
    auto rt = run([&](const ViewApp&) { return c.build(); });
    rt.dispatch(move(5, 5));
    EXPECT_EQ(rt.interaction(), c.over) << c.what;
    rt.dispatch(move(390, 290));
    EXPECT_EQ(rt.interaction(), Interaction::None) << c.what;
  }
  // A selection dragged out of the field keeps the text cursor.
  auto rt = run([](const ViewApp&) {
    return Element<M>(TextInput<M>("", "some text").width(px(100)).on_input([](std::string s) { return s; }));
  });
  rt.dispatch(move(5, 5));
  rt.dispatch(press());
  rt.dispatch(move(390, 290));
  EXPECT_EQ(rt.interaction(), Interaction::Text);
  rt.dispatch(release());
  EXPECT_EQ(rt.interaction(), Interaction::None);
}

TEST(Stack, PinnedLayerSitsAtItsPointOverTheBase) {
  auto rt = run([](const ViewApp&) {
    Stack<M> st;
    st.push(Space<M>(Length::fill(), Length::fill()));
    st.push(Pin<M>(Probe("chip", nullptr), {112, 58}));
    return Element<M>(std::move(st));
  });
  EXPECT_EQ(rt.layout().children()[1].children()[0].bounds(), (Rectangle{112, 58, 10, 10}));
}

TEST(Responsive, ContentIsBuiltForTheWindowSize) {
  std::vector<Size> seen;
  auto rt = run([&](const ViewApp&) {
    return Element<M>(Responsive<M>([&](Size s) {
      seen.push_back(s);
      return Element<M>(Space<M>(px(1), px(1)));
    }));
  });
  rt.resize({1375, 875});
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), (Size{400, 300}));
  EXPECT_EQ(seen.back(), (Size{1375, 875}));
}

TEST(Fonts, FamiliesAndWeightsMatchTheirOwnFaces) {
  auto& reg = text::FontRegistry::instance();
  fonts();  // registers the embedded files
  struct Case {
    Font font;
    const char* family;
    int weight;
  };
  const Case cases[] = {
      {{"Geist", Weight::Regular}, "Geist", 400},
      {{"Geist", Weight::Medium}, "Geist", 500},
      {{"Geist", Weight::SemiBold}, "Geist", 600},
      {{"Geist Mono", Weight::Regular}, "Geist Mono", 400},
      {{"Geist Mono", Weight::Medium}, "Geist Mono", 500},
      {{"Geist Mono", Weight::SemiBold}, "Geist Mono", 500},  // nearest weight
      {{"Phosphor", Weight::Regular}, "Phosphor", 400},
      {{"No Such Family", Weight::Regular}, "Geist", 400},    // the default face
  };
  for (const Case& c : cases) {
    const text::Face& f = reg.face(reg.match(c.font));
    EXPECT_EQ(f.family, c.family) << c.font.family;
    EXPECT_EQ(f.weight, c.weight) << c.font.family;
  }
  // The icon glyphs come from the icon font even when asked in Geist.
  const auto& shaped = fonts().shape(icons::DROPDOWN_ARROW, {"Geist", Weight::Regular}, 12);
  ASSERT_EQ(shaped.lines.size(), 1u);
  EXPECT_EQ(reg.face(shaped.lines[0].runs[0].face).family, "Phosphor");
  EXPECT_GT(shaped.width, 0);
}

TEST(Fonts, CharacterMissingFromTheEmbeddedFilesFallsBackToTheSystem) {
  auto& reg = text::FontRegistry::instance();
  fonts();
  // The first of these that none of the six files has and some system font has.
  const std::pair<char32_t, const char*> candidates[] = {
      {0x2603, "\xE2\x98\x83"}, {0x05D0, "\xD7\x90"}, {0x0E01, "\xE0\xB8\x81"}, {0x4E2D, "\xE4\xB8\xAD"}};
  for (auto [cp, utf8] : candidates) {
    bool embedded = false;
    for (int i = 0; i < reg.count(); ++i) embedded |= !reg.face(i).system && reg.face(i).has_glyph(cp);
    if (embedded) continue;
    int face = reg.fallback_for(cp, reg.match({}));
    if (face < 0) continue;
    EXPECT_TRUE(reg.face(face).system);
    const auto& shaped = fonts().shape(std::string("A") + utf8, {}, 16);
    ASSERT_EQ(shaped.lines[0].runs.size(), 2u);
    EXPECT_EQ(shaped.lines[0].runs[1].face, face);
    EXPECT_NE(shaped.lines[0].runs[1].glyphs[0].id, 0u);
    return;
  }
  GTEST_SKIP() << "no system font covers a character missing from the embedded fonts";
}

}  // namespace
}  // namespace toolkit
