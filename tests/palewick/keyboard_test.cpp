// The on-screen keyboard: which key a point hits, the zones' spans, the notes
// a press, a slide and a release report (never one left sounding), and what
// the keys look like lit, hovered, labelled and in the reverse colour set.

#include <gtest/gtest.h>

#include "palewick/widgets/keyboard.h"
#include "support.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::commands_of;
using tolvanel::test::cursor_left;
using tolvanel::test::finger_lift;
using tolvanel::test::finger_press;
using tolvanel::test::LeafHarness;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using tolvanel::test::texts;

// The editor's keyboard: 61 keys, 36 white, 30 px each over 1080 px.
constexpr toolkit::Rectangle kBounds{0, 0, 1080, 56};
const KeyboardLayout kLayout = keyboard_layout(kBounds, 36, 96);

// The centre of a key's visible part: a black key's box, a white key's lower half.
toolkit::Point on(std::uint8_t note) {
  const toolkit::Rectangle r = key_rect(kLayout, note);
  return is_black(note) ? r.center() : toolkit::Point{r.center().x, 50};
}

std::string notes(const std::vector<KeyMessage>& messages) {
  std::string out;
  for (const KeyMessage& m : messages) {
    out += m.kind == KeyMessage::Kind::Press ? "+" : "-";
    out += std::to_string(m.note) + " ";
  }
  return out;
}

TEST(KeyboardGeometry, KeysUnderPoints) {
  EXPECT_EQ(kLayout.white_width, 30);
  EXPECT_FLOAT_EQ(kLayout.black_width, 18);
  EXPECT_FLOAT_EQ(kLayout.black_height, 0.62f * 56);
  struct Case {
    const char* what;
    toolkit::Point at;
    std::optional<std::uint8_t> note;
  } cases[] = {
      {"the upper part of C#2", {25, 10}, 37},
      {"the same x lower down: C2", {25, 40}, 36},
      {"just left of C#2's box", {20.9f, 10}, 36},
      {"C#2's left edge is inclusive", {21, 10}, 37},
      {"C#2's right edge is exclusive", {39, 10}, 38},
      {"E2 has no black key to its right", {89, 10}, 40},
      {"the left edge", {0, 55}, 36},
      {"the last white key", {1079.9f, 55}, 96},
      {"the right edge is exclusive", {1080, 30}, std::nullopt},
      {"the bottom edge is exclusive", {500, 56}, std::nullopt},
      {"above the keyboard", {500, -1}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(key_at(kLayout, c.at), c.note) << c.what;

  const KeyboardLayout reversed = keyboard_layout(kBounds, 96, 36);
  EXPECT_TRUE(reversed.empty);
  EXPECT_EQ(key_at(reversed, {30, 40}), std::nullopt);
  EXPECT_EQ(zone_extent(reversed, 36, 96), std::nullopt);
  EXPECT_EQ(c_label(60), "C4");
  EXPECT_EQ(c_label(0), "C-1");
}

TEST(KeyboardGeometry, ZoneSpans) {
  using Span = std::optional<std::pair<float, float>>;
  struct Case {
    const char* what;
    std::uint8_t lo, hi;
    Span span;
  } cases[] = {
      {"the manual bass, one octave", 36, 47, Span{{0, 210}}},
      {"starting on a black key starts at the next white key", 37, 47, Span{{30, 210}}},
      {"ending on a black key ends at the white key before it", 36, 46, Span{{0, 180}}},
      {"clipped to the shown range", 20, 37, Span{{0, 30}}},
      {"entirely below the range", 10, 30, std::nullopt},
      {"entirely above the range", 100, 120, std::nullopt},
      {"a single black key covers nothing", 37, 37, std::nullopt},
      {"starting on a black key below the range starts at the range's first key", 34, 47, Span{{0, 210}}},
  };
  for (const Case& c : cases) EXPECT_EQ(zone_extent(kLayout, c.lo, c.hi), c.span) << c.what;

  // A range that starts on C#2 (35 white keys, D2 first): a zone from a black
  // key below it starts at D2, the first white key, not at C#2's box.
  const KeyboardLayout from_black = keyboard_layout(kBounds, 37, 96);
  const float ww = 1080.0f / 35;
  const Span span = zone_extent(from_black, 25, 47);
  ASSERT_TRUE(span);
  EXPECT_FLOAT_EQ(span->first, 0);
  EXPECT_FLOAT_EQ(span->second, 6 * ww);
}

class KeyboardInput : public ::testing::Test {
 protected:
  LeafHarness<KeyMessage> h{Keyboard().height(toolkit::px(56)), kBounds};
};

TEST_F(KeyboardInput, DraggingAcrossThreeKeysMovesTheNoteAndTheReleaseEndsIt) {
  h.send(move(on(60).x, on(60).y));
  EXPECT_TRUE(h.send(press()).captured);
  EXPECT_FALSE(h.send(move(on(62).x, on(62).y)).captured);  // moves never capture
  h.send(move(on(64).x, on(64).y));
  h.send(move(on(64).x + 3, on(64).y));  // within the same key: nothing
  EXPECT_TRUE(h.send(release()).captured);
  EXPECT_EQ(notes(h.messages), "+60 -60 +62 -62 +64 -64 ");
}

TEST_F(KeyboardInput, SlidingOffEveryKeyEndsTheNoteAndComingBackSoundsNothing) {
  h.send(move(on(61).x, on(61).y));
  h.send(press());
  h.send(move(500, 80));  // below the keyboard
  EXPECT_EQ(notes(h.take()), "+61 -61 ");
  EXPECT_FALSE(h.state<KeyboardState>().sounding);
  EXPECT_FALSE(h.state<KeyboardState>().pressed);
  h.send(move(on(61).x, on(61).y));  // back onto the same key, button still down
  h.send(move(on(74).x, on(74).y));  // and on to another
  EXPECT_FALSE(h.send(release()).captured) << "the press ended when the pointer left the keys";
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Pointer) << "over a key, as any hover";
}

TEST_F(KeyboardInput, AReleaseOutsideTheWidgetEndsTheNote) {
  // A finger slides from key to key and lifts far outside, with no move there first.
  const auto finger_move = [](toolkit::Point p) { return toolkit::touch::Event{toolkit::touch::FingerMoved{0, p}}; };
  h.send(finger_press(on(72).x, on(72).y));
  h.send(finger_move(on(73)));
  EXPECT_TRUE(h.send(finger_lift(2000, 2000)).captured);
  EXPECT_EQ(notes(h.messages), "+72 -72 +73 -73 ");
}

TEST_F(KeyboardInput, TouchPlaysAsTheLeftButtonAndPressesOffTheKeysDoNothing) {
  h.send(finger_press(on(48).x, on(48).y));
  h.send(finger_press(on(50).x, on(50).y));  // a second finger: the first note ends first
  h.send(finger_lift(on(50).x, on(50).y));
  EXPECT_EQ(notes(h.take()), "+48 -48 +50 -50 ");
  h.send(move(500, 80));
  EXPECT_FALSE(h.send(press()).captured);
  h.send(toolkit::mouse::Event{toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Right}});
  EXPECT_TRUE(h.messages.empty());
}

TEST_F(KeyboardInput, CursorAndHoverRedraws) {
  EXPECT_TRUE(h.send(move(on(60).x, on(60).y)).redraw);
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Pointer);
  EXPECT_FALSE(h.send(move(on(60).x + 2, on(60).y)).redraw);  // the same key: no new frame
  EXPECT_TRUE(h.send(move(500, 80)).redraw);
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
}

// The quads filled with the lit white-key gradient (accent x 0.78 to accent).
std::size_t lit_white_keys(const toolkit::render::DisplayList& list) {
  std::size_t n = 0;
  for (const auto& q : commands_of<toolkit::render::cmd::Quad>(list)) {
    const auto* g = std::get_if<toolkit::Gradient>(&q.background);
    n += g != nullptr && g->stops.count == 2 && g->stops.stops[1].color == ACCENT && q.quad.bounds.height == 55;
  }
  return n;
}

TEST_F(KeyboardInput, LitKeysAreTheHeldOnesAndTheOneSoundingUnderThePointer) {
  std::array<bool, 128> held{};
  held[36] = held[40] = true;
  h.rebuild(Keyboard().height(toolkit::px(56)).lit(held));
  EXPECT_EQ(lit_white_keys(h.draw()), 2u);
  h.send(move(on(43).x, on(43).y));
  h.send(press());
  EXPECT_EQ(lit_white_keys(h.draw()), 3u);
  h.send(move(500, 80));  // slid off: the pressed note is kept but no longer lit
  EXPECT_EQ(lit_white_keys(h.draw()), 2u);
  h.send(release());
  EXPECT_EQ(lit_white_keys(h.draw()), 2u);
}

TEST(KeyboardDraw, CLabelsOnlyOnKeysWideAndTallEnough) {
  struct Case {
    toolkit::Rectangle bounds;
    std::size_t labels;
  } cases[] = {{{0, 0, 1080, 56}, 6}, {{0, 0, 530, 56}, 0}, {{0, 0, 1080, 43}, 0}, {{0, 0, 1080, 44}, 6}};
  for (const Case& c : cases) {
    LeafHarness<KeyMessage> h(Keyboard().height(toolkit::px(c.bounds.height)), c.bounds);
    const auto labels = texts(h.draw());
    EXPECT_EQ(labels.size(), c.labels) << c.bounds.width << " x " << c.bounds.height;
    if (c.labels == 6) {
      EXPECT_EQ(labels.front(), "C2");
    }
  }
}

TEST(KeyboardDraw, ZonesTintTheirSpanAndLabelOnlyWhereTheTextFits) {
  const auto zone_texts = [](KeyZone zone) {
    LeafHarness<KeyMessage> h(Keyboard().height(toolkit::px(56)).zones({std::move(zone)}), kBounds);
    std::vector<std::string> out;
    for (const std::string& t : texts(h.draw())) {
      if (t[0] != 'C' || t.size() > 3) out.push_back(t);
    }
    return out;
  };
  EXPECT_EQ(zone_texts({ACCENT, 36, 47, "Manual bass"}), (std::vector<std::string>{"Manual bass"}));
  EXPECT_TRUE(zone_texts({ACCENT, 36, 38, "Manual bass"}).empty());  // 60 px hold no 11 characters
  LeafHarness<KeyMessage> outside(Keyboard().height(toolkit::px(56)).zones({{ACCENT, 0, 20, "x"}}), kBounds);
  LeafHarness<KeyMessage> plain(Keyboard().height(toolkit::px(56)), kBounds);
  EXPECT_EQ(outside.draw().commands.size(), plain.draw().commands.size());
}

TEST(KeyboardDraw, TheReverseSetHasDarkNaturalsAndLightSharpsAndLitKeysMatch) {
  const KeyboardLook normal = keyboard_look(false);
  const KeyboardLook reverse = keyboard_look(true);
  EXPECT_GT(normal.white_base.r, normal.black_body_top.r);
  EXPECT_LT(reverse.white_base.r, reverse.black_body_top.r);
  std::array<bool, 128> held{};
  held[60] = true;
  LeafHarness<KeyMessage> a(Keyboard().height(toolkit::px(56)).lit(held), kBounds);
  LeafHarness<KeyMessage> b(Keyboard().height(toolkit::px(56)).lit(held).reverse_keys(), kBounds);
  EXPECT_EQ(lit_white_keys(a.draw()), 1u);
  EXPECT_EQ(lit_white_keys(b.draw()), 1u);
}

}  // namespace
}  // namespace palewick::widgets
