// The preset bar and the browser view against the browser model: the place
// and counts they show, the messages their controls send, the empty list and
// texts cut to their columns.

#include "src/editor/preset_views.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

#include "page_view.h"
#include "support/toolkit.h"

namespace tolvanel::editor {
namespace {

using fernhook::presets::factory_preset_name;
using fernhook::presets::kNoPreset;

using testing::Contains;
using testing::Not;
using M = PresetBrowserMessage;

// Every test below builds on this full factory order, whose 51 presets set every total and count
// the assertions expect.
PresetBrowser factory_browser() { return PresetBrowser(preset_order()); }

TEST(PresetBar, PositionInTheFilteredListElseInTheWholeOrder) {
  PresetBrowser b = factory_browser();
  const FactoryPreset first_keys = b.preset_order[3];  // after Init 0, Init 16 and the bass
  // Positions are one-based: the first preset in the order is 1, and the total is the size of the
  // list it is counted in.
  EXPECT_EQ(preset_position(b, b.preset_order[0]), (PresetPosition{1, 51}));
  EXPECT_EQ(position_text(b, first_keys), "Keys \u00b7 4/51");
  b.type_filter = std::uint8_t(PresetType::Keys);
  // With the Keys filter on, the same preset becomes the first of the 48 Keys presets, so both
  // place and total follow the filtered list.
  EXPECT_EQ(preset_position(b, first_keys), (PresetPosition{1, 48}));
  // Not in the filtered list: its place in the whole order.
  EXPECT_EQ(position_text(b, 0), "Init \u00b7 1/51");
  // A preset found nowhere gets place 0 with the whole total, and an empty browser gives 0 of 0.
  EXPECT_EQ(preset_position(b, 200), (PresetPosition{0, 51}));
  EXPECT_EQ(preset_position(PresetBrowser{}, 3), (PresetPosition{0, 0}));
}

TEST(PresetBrowserView, TypeChipsCountTheQueryAndTagMatches) {
  PresetBrowser b = factory_browser();
  const std::vector<TypeChip> all = type_chips(b);
  // Chips are made only for types present in the order, so this factory set yields "All" plus
  // three.
  ASSERT_EQ(all.size(), 4u) << "no preset is a Lead";
  EXPECT_EQ(all[0], (TypeChip{"All", kAnyType, 51, true, true}));
  EXPECT_EQ(all[1], (TypeChip{"Init", 0, 2, false, true}));
  EXPECT_EQ(all[2], (TypeChip{"Bass", 1, 1, false, true}));
  EXPECT_EQ(all[3], (TypeChip{"Keys", 3, 48, false, true}));

  b.query = "bass";  // the Bass preset alone matches, whatever the type filter
  b.type_filter = std::uint8_t(PresetType::Init);
  const std::vector<TypeChip> bass = type_chips(b);
  EXPECT_EQ(bass[0].count, 1u);
  // With the query narrowing matches to the Bass preset, a chip at 0 stays enabled only while it
  // is the selected type; the unselected Keys chip at 0 is disabled.
  EXPECT_EQ(bass[1], (TypeChip{"Init", 0, 0, true, true})) << "the selected chip stays pressable at 0";
  EXPECT_EQ(bass[3], (TypeChip{"Keys", 3, 0, false, false}));

  // An empty order: "All" alone, at 0, and no character to choose.
  PresetBrowser empty;
  EXPECT_EQ(type_chips(empty), (std::vector<TypeChip>{{"All", kAnyType, 0, true, true}}));
  empty.type_filter = 3;
  // On an empty order the lone "All" chip is enabled only while no type filter is set.
  EXPECT_FALSE(type_chips(empty)[0].enabled);
  EXPECT_TRUE(available_tag_bits(empty).empty());
  EXPECT_EQ(available_tag_bits(b), (std::vector<std::uint8_t>{PresetTags::Bright, PresetTags::Dark,
                                                               PresetTags::Sustained, PresetTags::Wide}));
  // 0b100101 sets bits 0, 2 and 5, which come back as three words in bit order.
  EXPECT_EQ(tag_words(PresetTags{0b100101}), (std::vector<std::string_view>{"Bright", "Short", "Wide"}));
}

// The browser view with the model's update applied to what it sends, as the
// editor applies it.
class BrowserView : public testing::Test {
 protected:
  // Feeds each collected message to the model's update with the current preset and adopts any load
  // other than kNoPreset, then clears the messages and rebuilds, since the model changed outside
  // the runtime and would not otherwise be redrawn.
  void apply_received() {
    for (const M& m : view.received) {
      const PresetBrowserResult r = browser.update(m, current);
      if (r.load != kNoPreset) current = r.load;
    }
    view.received.clear();
    view.rebuild();
  }
  // Presses a drawn text (the first of several with an occurrence).
  void click(std::string_view label, std::optional<std::size_t> occurrence = std::nullopt) {
    const auto t = view.text(label, occurrence);
    ASSERT_TRUE(t) << label << " is not drawn once";
    // The offset puts the pointer just inside the text rather than on its anchor point.
    view.send(toolkit::testing::move(t->position.x + 2, t->position.y + 4));
    view.send(toolkit::testing::press());
    view.send(toolkit::testing::release());
  }
  // Finds the "N of M" caption by its " of " separator; empty when no such text is drawn.
  std::string count_text() {
    for (const std::string& t : view.texts()) {
      if (t.find(" of ") != std::string::npos) return t;
    }
    return {};
  }

  PresetBrowser browser = factory_browser();
  // Starts on preset 0, which the empty-list test checks is still current after Enter.
  FactoryPreset current = 0;
  test::PageView<M> view{[this] { return preset_browser_view(browser, current); }};
};

TEST_F(BrowserView, TypingChipsRowsAndClear) {
  EXPECT_EQ(count_text(), "51 of 51");
  EXPECT_THAT(view.texts(), Contains("Search name, type or character\u2026"));
  click("Clear");
  // With no query and no filter set, pressing Clear sends no message.
  EXPECT_TRUE(view.received.empty()) << "nothing to clear";
  ASSERT_TRUE(view.text("Clear"));
  EXPECT_EQ(view.text("Clear")->color, palewick::TEXT_DIM) << "the chip's own text colour, not a fixed one";

  click("Search name, type or character\u2026");
  view.send(toolkit::testing::type("reed"));
  ASSERT_FALSE(view.received.empty());
  // Typing sends Query messages, and the last one carries the whole typed text.
  EXPECT_EQ(std::get<browser::Query>(view.received.back()).text, "reed");
  apply_received();
  EXPECT_EQ(browser.query, "reed");
  EXPECT_EQ(count_text(), std::to_string(browser.filtered().size()) + " of 51");
  EXPECT_THAT(view.texts(), Contains("Tape Reed"));
  EXPECT_THAT(view.texts(), Not(Contains("Strings Ensemble")));

  click("Tape Reed");
  ASSERT_EQ(view.received.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<browser::Select>(view.received[0]));
  apply_received();
  EXPECT_EQ(factory_preset_name(current), "Tape Reed");

  click("Clear");
  apply_received();
  EXPECT_EQ(browser.query, "");
  // "Bass" is drawn both as a chip and in the list's type column; occurrence 0 picks the chip,
  // which is drawn first.
  click("Bass", 0);  // the chip, before the list's type column
  apply_received();
  EXPECT_EQ(browser.type_filter, std::uint8_t(PresetType::Bass));
  // The one Bass preset, the same count the Bass chip showed.
  EXPECT_EQ(count_text(), "1 of 51");
  click("Wide");
  apply_received();
  EXPECT_TRUE(browser.tag_filter.has(PresetTags::Wide));
}

TEST_F(BrowserView, EmptyListShowsItsTextAndEnterLoadsNothing) {
  browser.open = true;
  browser.query = "no such organ";
  view.rebuild();
  EXPECT_EQ(count_text(), "0 of 51");
  EXPECT_THAT(view.texts(), Contains("No presets match. Clear the filters to see them all."));
  // Clicking the query text gives the search field the keyboard, so the Enter below reaches the
  // browser.
  click("no such organ");
  view.send(toolkit::testing::key(toolkit::keyboard::Named::Enter));
  ASSERT_EQ(view.received.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<browser::Confirm>(view.received[0]));
  apply_received();
  // Confirm with nothing in the list loads nothing and leaves the browser open.
  EXPECT_EQ(current, 0);
  EXPECT_TRUE(browser.open);
}

// In a narrow window every name, type and tag text fits its column: the long
// ones are cut with an ellipsis instead of running into the next column.
TEST(PresetBrowserView, TextsLongerThanTheirColumnAreCut) {
  PresetBrowser b = factory_browser();
  // At 560 px wide the columns are narrow enough that some names must be cut.
  test::PageView<M> narrow([&] { return preset_browser_view(b, 0); }, {560, 583});
  bool any_cut = false;
  for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(narrow.draw())) {
    if (t.text.bounds.width >= 1e8f) continue;  // no box to keep to
    const float w =
        toolkit::testing::fonts().measure({t.text.content, t.text.font, t.text.size, t.text.line_height}).width;
    // Half a pixel of slack for rounding between the measured width and the laid-out box.
    EXPECT_LE(w, t.text.bounds.width + 0.5f) << t.text.content;
    any_cut = any_cut || t.text.content.ends_with("\u2026");
  }
  // Requires at least one cut text, so the loop cannot pass with nothing shortened.
  EXPECT_TRUE(any_cut);
}

TEST(PresetBar, NameMarkPositionAndItsButtons) {
  PresetBrowser b = factory_browser();
  // The sixth preset in the order, shown as "Keys · 6/51" in the bar.
  FactoryPreset current = b.preset_order[5];
  bool edited = false;
  // The bar alone, at 260 by 32, so its texts are the only ones drawn.
  test::PageView<M> bar([&] { return preset_bar_view(b, current, edited); }, {260, 32});
  const std::string name(factory_preset_name(current));
  EXPECT_THAT(bar.texts(), Contains(name));
  EXPECT_THAT(bar.texts(), Contains("Keys \u00b7 6/51"));
  EXPECT_THAT(bar.texts(), Not(Contains("*")));

  const auto press_text = [&](std::string_view label) {
    const auto t = bar.text(label);
    ASSERT_TRUE(t) << label;
    bar.send(toolkit::testing::move(t->position.x + 1, t->position.y + 4));
    bar.send(toolkit::testing::press());
    bar.send(toolkit::testing::release());
  };
  press_text(name);
  ASSERT_EQ(bar.received.size(), 1u);
  // An unedited preset opens the browser with itself as the preset to go back to.
  EXPECT_EQ(std::get<browser::Toggle>(bar.received[0]).current, current);

  edited = true;
  // Rebuilds because `edited` changed outside the runtime; the "*" mark then appears in the accent
  // colour.
  bar.rebuild();
  EXPECT_EQ(bar.text("*")->color, palewick::ACCENT);
  bar.received.clear();
  press_text(name);
  EXPECT_EQ(std::get<browser::Toggle>(bar.received.at(0)).current, kNoPreset) << "an edited preset opens with no way back";

  bar.received.clear();
  // Each arrow sends one Step, ‹ with next false and › with next true, in press order.
  press_text("\u2039");
  press_text("\u203a");
  ASSERT_EQ(bar.received.size(), 2u);
  EXPECT_FALSE(std::get<browser::Step>(bar.received[0]).next);
  EXPECT_TRUE(std::get<browser::Step>(bar.received[1]).next);
}

}  // namespace
}  // namespace tolvanel::editor
