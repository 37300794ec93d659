// Preset types, tags, the search and the browser's messages.

#include <gtest/gtest.h>

#include "src/preset_browser.h"

namespace tolvanel {
namespace {

using fernhook::presets::kNoPreset;

TEST(PresetMetadata, TypesAndTagsOfEveryPreset) {
  enum : std::uint16_t { B = 1, D = 2, S = 8, W = 32 };
  struct Group {
    std::vector<int> presets;
    PresetType type;
    std::uint16_t tags;
  };
  const Group groups[] = {
      {{0}, PresetType::Init, D | S},
      {{16}, PresetType::Init, B | S},
      {{7}, PresetType::Bass, D | S},
      {{1, 13, 15, 17, 19, 25, 27, 28, 29, 33, 34, 35, 42, 43}, PresetType::Keys, B | S | W},
      {{4, 6, 9, 12, 20, 22, 23, 24, 31, 32, 36, 41, 48, 49}, PresetType::Keys, B | S},
      {{3, 5, 21, 26, 30, 47, 50}, PresetType::Keys, D | S | W},
      {{18}, PresetType::Keys, D | S},
      {{8, 10, 11, 46}, PresetType::Keys, S | W},
      {{2, 14, 37, 38, 39, 40, 44, 45}, PresetType::Keys, S},
  };
  int seen = 0;
  for (const Group& g : groups) {
    for (const int p : g.presets) {
      EXPECT_EQ(preset_type_of(FactoryPreset(p)), g.type) << p;
      EXPECT_EQ(preset_tags_of(FactoryPreset(p)).bits, g.tags) << p;
      ++seen;
    }
  }
  EXPECT_EQ(seen, 51);
  EXPECT_EQ(preset_search_text(1), "Garage Keys Bright Sustained Wide");
  EXPECT_EQ(preset_search_text(16), "Compact Init Init Bright Sustained");
}

TEST(PresetMetadata, DisplayOrder) {
  std::vector<FactoryPreset> expected = {0, 16, 7, 1, 2, 3, 4, 5, 6};
  for (int p = 8; p <= 15; ++p) expected.push_back(FactoryPreset(p));
  for (int p = 37; p <= 42; ++p) expected.push_back(FactoryPreset(p));
  for (int p = 17; p <= 36; ++p) expected.push_back(FactoryPreset(p));
  for (int p = 43; p <= 50; ++p) expected.push_back(FactoryPreset(p));
  EXPECT_EQ(preset_order(), expected);
}

class Browser : public ::testing::Test {
 protected:
  PresetBrowser browser{preset_order()};
  std::vector<FactoryPreset> matches(std::string query) {
    browser.update(browser::Query{std::move(query)}, 0);
    return browser.filtered();
  }
};

TEST_F(Browser, Search) {
  EXPECT_EQ(matches("sub dark"), std::vector<FactoryPreset>({7}));
  EXPECT_EQ(matches("bass"), std::vector<FactoryPreset>({7}));
  EXPECT_EQ(matches("  ").size(), 51u);
  EXPECT_EQ(matches("GARAGE"), std::vector<FactoryPreset>({1}));
  EXPECT_EQ(matches("church 3").size(), 1u);
  EXPECT_EQ(matches("wide compact").size(), 0u);  // no preset named Compact... is Wide
  EXPECT_EQ(matches("ORGAN\u00A0full").size(), 1u);  // a no-break space separates words too
  EXPECT_TRUE(matches("").size() == 51u && browser.filters_clear());
}

// Lower-casing is Unicode's, not ASCII's: letters outside ASCII whose lower
// case is an ASCII letter match it, and the dotted capital I lower-cases to
// i with a combining dot, which no preset text holds.
TEST_F(Browser, SearchLowerCasesTheUnicodeWay) {
  const struct {
    const char* query;
    const char* same_as;  // nullptr: matches nothing
  } cases[] = {
      {"\u212Aeys", "keys"},           // KELVIN SIGN
      {"DAR\u212A", "dark"},
      {"\uFF2B", nullptr},             // a fullwidth K lower-cases to a fullwidth k
      {"k\u0435ys", nullptr},          // a Cyrillic e is another letter
      {"\u0130nit", nullptr},          // dotted capital I
      {"\u0130", nullptr},
      {"\u0131nit", nullptr},          // dotless small i stays itself
      {"\u00C0", nullptr},             // a letter no preset text holds
      {"ORGAN\u3000\u212Aeys", "organ keys"},  // ideographic space between words
      {"\xFFinit", nullptr},           // a broken byte matches no letter
  };
  for (const auto& c : cases) {
    const std::vector<FactoryPreset> got = matches(c.query);
    if (c.same_as == nullptr) {
      EXPECT_TRUE(got.empty()) << c.query;
    } else {
      const std::vector<FactoryPreset> expected = matches(c.same_as);
      EXPECT_FALSE(expected.empty()) << c.same_as;
      EXPECT_EQ(got, expected) << c.query;
    }
  }
}

TEST_F(Browser, FiltersThatMatchNothing) {
  browser.update(browser::SetType{2}, 0);  // Lead: no preset
  EXPECT_TRUE(browser.filtered().empty());
  browser.update(browser::Toggle{4}, 4);
  EXPECT_EQ(browser.update(browser::Confirm{}, 4).load, kNoPreset);
  EXPECT_TRUE(browser.open) << "Enter on an empty list keeps the browser open";
  EXPECT_EQ(browser.update(browser::Step{true}, 50).load, 0);  // walks the whole order
  browser.update(browser::Clear{}, 0);
  browser.update(browser::ToggleTag{PresetTags::Bright}, 0);
  browser.update(browser::ToggleTag{PresetTags::Dark}, 0);
  EXPECT_TRUE(browser.filtered().empty());
  browser.update(browser::Clear{}, 0);
  browser.update(browser::ToggleTag{PresetTags::Wide}, 0);
  browser.update(browser::SetType{std::uint8_t(PresetType::Init)}, 0);
  EXPECT_TRUE(browser.filtered().empty());
  browser.update(browser::ToggleTag{16}, 0);  // beyond the set: no effect
  browser.update(browser::ToggleTag{200}, 0);
  EXPECT_EQ(browser.tag_filter.bits, 1u << PresetTags::Wide);
}

TEST_F(Browser, OpenConfirmCancel) {
  const auto opened = browser.update(browser::Toggle{3}, 3);
  EXPECT_TRUE(browser.open);
  EXPECT_EQ(opened.focus, kPresetSearchFieldId);
  EXPECT_EQ(browser.preset_at_open, 3);
  browser.update(browser::Query{"reed"}, 3);  // Reed, Tape Reed
  EXPECT_EQ(browser.update(browser::Confirm{}, 3).load, kNoPreset);  // current is among them
  browser.update(browser::Toggle{3}, 3);
  EXPECT_EQ(browser.update(browser::Confirm{}, 1).load, 3);  // the first match
  browser.update(browser::Toggle{5}, 5);
  EXPECT_EQ(browser.update(browser::Select{44}, 5).load, 44);
  EXPECT_TRUE(browser.open);
  EXPECT_EQ(browser.update(browser::Cancel{}, 44).load, 5);  // back to the preset at opening
  EXPECT_EQ(browser.preset_at_open, kNoPreset);
  EXPECT_EQ(browser.update(browser::Reload{}, 9).load, 9);
}

TEST_F(Browser, StepWrapsInTheFilteredList) {
  browser.update(browser::SetType{std::uint8_t(PresetType::Init)}, 0);
  EXPECT_EQ(browser.update(browser::Step{true}, 0).load, 16);
  EXPECT_EQ(browser.update(browser::Step{true}, 16).load, 0);
  EXPECT_EQ(browser.update(browser::Step{false}, 0).load, 16);
  EXPECT_EQ(browser.update(browser::Step{false}, 30).load, 0);  // not in the list: its first
  PresetBrowser empty;
  EXPECT_EQ(empty.update(browser::Step{true}, 0).load, kNoPreset);
}

}  // namespace
}  // namespace tolvanel
