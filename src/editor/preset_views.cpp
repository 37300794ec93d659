/*
 * Builds the preset bar and the two-panel preset browser as elements that emit
 * PresetBrowserMessage, along with the derived values they show (position, type chips, tag bits).
 * Every view is rebuilt from the PresetBrowser and the current preset alone and keeps nothing
 * between builds. preset_browser_view puts type_panel, whose chips come from type_chips, beside
 * presets_panel, which stacks the search field, the character row from available_tag_bits, the
 * list of browser.filtered() and the key hints. Both panels are framed by browser_panel.
 * preset_bar_view is separate: step buttons around a name button that toggles the browser open.
 */
#include "src/editor/preset_views.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "palewick/labels.h"
#include "palewick/metrics.h"
#include "palewick/styles.h"
#include "src/editor/looks.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/icons.h"
#include "toolkit/widgets/scrollable.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_input.h"

namespace tolvanel::editor {
namespace {

using fernhook::presets::factory_preset_name;
using fernhook::presets::kNoPreset;

using M = PresetBrowserMessage;
using palewick::px10;
using palewick::px12;
using palewick::px4;
using palewick::px6;
using palewick::px8;
using toolkit::ButtonStatus;
using toolkit::Length;
using Row = toolkit::Row<M>;
using Column = toolkit::Column<M>;
using Container = toolkit::Container<M>;
using Button = toolkit::Button<M>;
using Text = toolkit::Text<M>;

// The bar's fixed height; the well pads its row by 2 above and below inside it.
constexpr float kBarHeight = 32;
constexpr float kStepButtonWidth = 28;
constexpr float kTypePanelWidth = 176;
// Gap between the type panel and the presets panel.
constexpr float kPanelGap = 3;
// Every list row is this high, so the scroll length grows by 26 per preset.
constexpr float kRowHeight = 26;
// Name and type columns have fixed widths so they line up from row to row; the tag words take what
// is left.
constexpr float kNameWidth = 220;
constexpr float kTypeWidth = 90;
// Used for both the scrollbar and the scroller, with no margin, so the thumb fills the track's
// width.
constexpr float kScrollBarWidth = 10;

// Plain text with the palette's line height; the font stays the default.
Text text(std::string content, float size, palewick::Color colour) {
  Text t(std::move(content));
  t.size(size).line_height(palewick::LINE_HEIGHT).color(colour);
  return t;
}

std::string_view type_name_of(FactoryPreset preset) { return preset_type_name(preset_type_of(preset)); }

// Puts the separator only between words: {"Warm", "Dark"} with " · " gives "Warm · Dark"; an empty
// list gives "".
std::string joined(const std::vector<std::string_view>& words, std::string_view separator) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += separator;
    out += w;
  }
  return out;
}

// Fills its parent both ways, so the content scrolls within whatever space the panel leaves.
toolkit::Element<M> scroll_area(toolkit::Element<M> content) {
  toolkit::Scrollable<M> area(std::move(content));
  area.width(Length::fill()).height(Length::fill());
  area.scrollbar_width(kScrollBarWidth).scrollbar_margin(0).scroller_width(kScrollBarWidth);
  return area;
}

// ---- The bar ----

BrowserElement step_button(bool next) {
  // The arrow glyph's direction follows `next`; it fills the button's width so it can be centred.
  Text arrow(next ? "\u203a" : "\u2039");
  arrow.size(16).line_height(palewick::LINE_HEIGHT).width(Length::fill()).align_x(toolkit::HAlign::Center);
  Button b{BrowserElement(std::move(arrow))};
  // Step carries only the direction; which preset comes next is left to the browser model.
  b.width(toolkit::px(kStepButtonWidth)).padding(toolkit::Padding(2, 0)).on_press(browser::Step{next});
  b.look([](ButtonStatus s) { return flat_button_style(s); });
  return b;
}

// ---- The browser ----

BrowserElement clear_button(const PresetBrowser& browser) {
  // No colour of its own: the chip's look gives the text its colour.
  Text label("Clear");
  // The size and line height match the tag chips beside it.
  label.size(11).line_height(palewick::LINE_HEIGHT);
  Button b{BrowserElement(std::move(label))};
  b.padding(toolkit::Padding(1, 7)).look([](ButtonStatus s) { return toggle_chip_style(s, false); });
  // With the filters already clear the button gets no message, which leaves it unpressable.
  b.on_press_maybe(browser.filters_clear() ? std::nullopt : std::optional<M>(browser::Clear{}));
  return b;
}

// Fixed width, full height; the chips scroll when there are more than fit.
BrowserElement type_panel(const PresetBrowser& browser) {
  Column chips;
  chips.spacing(3).width(Length::fill());
  for (const TypeChip& chip : type_chips(browser)) chips.push(type_chip(chip));
  Container panel(browser_panel("Type", clear_button(browser), scroll_area(std::move(chips))));
  panel.width(toolkit::px(kTypePanelWidth)).height(Length::fill());
  return panel;
}

BrowserElement search_field(const PresetBrowser& browser) {
  // The text shown is the browser's query, so the field always mirrors the model.
  toolkit::TextInput<M> field("Search name, type or character\u2026", browser.query);
  // The fixed id makes the field addressable from outside the view. Each keystroke sends the whole
  // text as Query, and Enter sends Confirm.
  field.id(toolkit::Id{std::string(kPresetSearchFieldId)})
      .on_input([](std::string t) { return M{browser::Query{std::move(t)}}; })
      .on_submit(browser::Confirm{})
      .size(12)
      .padding(toolkit::Padding(8, 10))
      .width(Length::fill())
      .look([](toolkit::TextInputStatus s) { return palewick::search_field_style(s); });
  return field;
}

// The dot turns accent when the bit is on. Pressing the chip sends ToggleTag, so the same chip
// both sets and clears the bit.
BrowserElement tag_chip(std::uint8_t bit, bool on) {
  Row content;
  content.spacing(px6()).align_items(toolkit::Alignment::Center);
  content.push(chip_dot(on ? palewick::ACCENT : palewick::TRACK));
  Text word{std::string(PresetTags::word(bit))};
  word.size(11).line_height(palewick::LINE_HEIGHT);  // its colour comes from the button's look
  content.push(std::move(word));
  Button b{BrowserElement(std::move(content))};
  b.padding(toolkit::Padding(2, 8)).on_press(browser::ToggleTag{bit});
  b.look([on](ButtonStatus s) { return toggle_chip_style(s, on); });
  return b;
}

BrowserElement character_row(const PresetBrowser& browser, const std::vector<std::uint8_t>& bits) {
  Row row;
  row.spacing(px4()).align_items(toolkit::Alignment::Center);
  row.push(text("Character", 11, palewick::TEXT_MUTED));
  // Each chip's state is read from the tag filter, so chips follow the model rather than their own
  // clicks.
  for (std::uint8_t bit : bits) row.push(tag_chip(bit, browser.tag_filter.has(bit)));
  return row;
}

BrowserElement list_row(FactoryPreset preset, bool current) {
  // A 3-px marker is accent on the current row and fully transparent elsewhere. It takes the same
  // width in every row, so the names stay aligned.
  Container bar{BrowserElement(toolkit::Space<M>(toolkit::px(3), Length::fill()))};
  bar.width(toolkit::px(3)).height(Length::fill());
  bar.look(palewick::fill_style(current ? palewick::ACCENT : palewick::Color{0, 0, 0, 0}));

  Text name{std::string(factory_preset_name(preset))};
  name.font(current ? palewick::GEIST_MEDIUM : palewick::GEIST).size(12).line_height(palewick::LINE_HEIGHT);
  name.color(current ? palewick::ACCENT : palewick::TEXT_DIM).width(toolkit::px(kNameWidth)).ellipsis();
  Text type{std::string(type_name_of(preset))};
  type.font(palewick::GEIST_MONO).size(10.5f).line_height(palewick::LINE_HEIGHT);
  type.color(current ? palewick::TEXT_DIM : palewick::MID).width(toolkit::px(kTypeWidth)).ellipsis();
  // The preset's character words are shown in bit order, joined by a middle dot.
  Text words(joined(tag_words(preset_tags_of(preset)), " \u00b7 "));
  words.size(11).line_height(palewick::LINE_HEIGHT).color(current ? palewick::TEXT_DIM : palewick::TEXT_MUTED);
  words.width(Length::fill()).ellipsis();

  Row content;
  content.spacing(px10()).align_items(toolkit::Alignment::Center).height(Length::fill());
  content.push(std::move(bar));
  content.push(std::move(name));
  content.push(std::move(type));
  content.push(std::move(words));
  Button b{BrowserElement(std::move(content))};
  // Right padding only: the left edge belongs to the marker bar.
  b.width(Length::fill()).height(toolkit::px(kRowHeight)).padding(toolkit::Padding(0, px10(), 0, 0));
  b.on_press(browser::Select{preset});
  b.look([current](ButtonStatus s) { return list_row_style(s, current); });
  return b;
}

BrowserElement preset_list(const std::vector<FactoryPreset>& filtered, FactoryPreset current) {
  // An immediately-called lambda picks between the empty-state message and the scrolling rows, so
  // both end up in the same well.
  BrowserElement inner = [&]() -> BrowserElement {
    if (filtered.empty()) {
      Container empty{BrowserElement(text("No presets match. Clear the filters to see them all.", 12, palewick::TEXT_MUTED))};
      empty.width(Length::fill()).height(Length::fill()).padding(toolkit::Padding(px12())).center();
      return empty;
    }
    Column rows;
    rows.width(Length::fill());
    // A row is highlighted only when its preset equals current. If current is filtered out, no row
    // is marked.
    for (FactoryPreset p : filtered) rows.push(list_row(p, p == current));
    return scroll_area(std::move(rows));
  }();
  Container area(std::move(inner));
  area.width(Length::fill()).height(Length::fill()).padding(toolkit::Padding(px4(), 0)).look(palewick::well_style());
  return area;
}

BrowserElement presets_panel(const PresetBrowser& browser, FactoryPreset current) {
  const std::vector<FactoryPreset> filtered = browser.filtered();
  const std::vector<std::uint8_t> bits = available_tag_bits(browser);
  // Reads, for example, "12 of 51": matches after filtering over the whole order.
  Text count(std::to_string(filtered.size()) + " of " + std::to_string(browser.preset_order.size()));
  count.font(palewick::GEIST_MONO).size(11).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT_MUTED);

  Row hints;
  hints.spacing(px12()).align_items(toolkit::Alignment::Center);
  hints.push(key_hint({"\u2191", "\u2193"}, "audition"));
  hints.push(key_hint({"Enter"}, "keep"));
  hints.push(key_hint({"Esc"}, "go back"));

  Column body;
  body.spacing(px8()).width(Length::fill()).height(Length::fill());
  body.push(search_field(browser));
  // With no tag to choose the row goes, its slot held so the list keeps its place.
  if (bits.empty()) {
    body.push(toolkit::Space<M>(Length::fill(), toolkit::px(0)));
  } else {
    body.push(character_row(browser, bits));
  }
  body.push(preset_list(filtered, current));
  body.push(std::move(hints));
  return browser_panel("Presets", std::move(count), std::move(body));
}

}  // namespace

// Looks for current in the filtered list first, then in the whole order. With filtered [A, B, C]
// and current B the result is {2, 3}. If current is filtered out but is 5th of 51 in the order, it
// is {5, 51}. If it is in neither, it is {0, 51}.
PresetPosition preset_position(const PresetBrowser& browser, FactoryPreset current) {
  const auto place_in = [&](const std::vector<FactoryPreset>& list) -> std::optional<PresetPosition> {
    const auto it = std::find(list.begin(), list.end(), current);
    if (it == list.end()) return std::nullopt;
    // Converts the iterator offset to a 1-based position.
    return PresetPosition{std::size_t(it - list.begin()) + 1, list.size()};
  };
  if (const auto p = place_in(browser.filtered())) return *p;
  if (const auto p = place_in(browser.preset_order)) return *p;
  return {0, browser.preset_order.size()};
}

// Always has a count. The position reads 0 when preset_position found current in neither list.
std::string position_text(const PresetBrowser& browser, FactoryPreset current) {
  const PresetPosition p = preset_position(browser, current);
  return std::string(type_name_of(current)) + " \u00b7 " + std::to_string(p.position) + "/" +
         std::to_string(p.count);
}

// Tests every word bit below kWordCount, so the words come out in bit order, not in the order they
// were set.
std::vector<std::string_view> tag_words(PresetTags tags) {
  std::vector<std::string_view> words;
  for (std::size_t bit = 0; bit < PresetTags::kWordCount; ++bit) {
    if (tags.has(bit)) words.push_back(PresetTags::word(bit));
  }
  return words;
}

// "All" counts every preset matching the query and tags regardless of type. The chip for each type
// counts the presets among those matches that have that type.
std::vector<TypeChip> type_chips(const PresetBrowser& browser) {
  const std::vector<FactoryPreset> matching = browser.matches_any_type();
  std::vector<TypeChip> chips;
  const auto chip = [&](std::string_view label, std::uint8_t type, std::size_t count) {
    const bool selected = browser.type_filter == type;
    // A chip is enabled when it has matches or is the selected one, so a selected type whose count
    // falls to 0 can still be pressed.
    chips.push_back({label, type, count, selected, count > 0 || selected});
  };
  chip("All", kAnyType, matching.size());
  // Walks type numbers 0 through Keys. Types that no preset in the whole order has get no chip;
  // types whose only presets are filtered out keep a 0 chip.
  for (std::uint8_t t = 0; t <= std::uint8_t(PresetType::Keys); ++t) {
    const auto of_type = [t](FactoryPreset p) { return std::uint8_t(preset_type_of(p)) == t; };
    if (std::none_of(browser.preset_order.begin(), browser.preset_order.end(), of_type)) continue;
    chip(preset_type_name(PresetType(t)), t, std::size_t(std::count_if(matching.begin(), matching.end(), of_type)));
  }
  return chips;
}

std::vector<std::uint8_t> available_tag_bits(const PresetBrowser& browser) {
  // Tags are taken from the whole order, not from the filtered list, so a tag chip does not vanish
  // when filtering hides every preset carrying it.
  const PresetTags all = preset_tags(browser.preset_order);
  std::vector<std::uint8_t> bits;
  for (std::uint8_t bit = 0; bit < PresetTags::kWordCount; ++bit) {
    if (all.has(bit)) bits.push_back(bit);
  }
  return bits;
}

// The row shows the preset name, which truncates first, then a "*" only when the preset is edited,
// then the position text and the dropdown arrow.
BrowserElement preset_bar_view(const PresetBrowser& browser, FactoryPreset current, bool edited) {
  Row name_row;
  name_row.spacing(px4()).align_items(toolkit::Alignment::Center).width(Length::fill());
  Text name{std::string(factory_preset_name(current))};
  name.size(12).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT).width(Length::fill()).ellipsis();
  name_row.push(std::move(name));
  if (edited) name_row.push(text("*", 12, palewick::ACCENT));
  name_row.push(text(position_text(browser, current), 11, palewick::TEXT_MUTED));
  Text arrow(toolkit::icons::DROPDOWN_ARROW);
  arrow.font(toolkit::ICON_FONT).size(11).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT_MUTED);
  name_row.push(std::move(arrow));

  Button name_button{BrowserElement(std::move(name_row))};
  name_button.width(Length::fill()).padding(toolkit::Padding(4, 6));
  // While the preset is edited, Toggle carries kNoPreset in place of current.
  name_button.on_press(browser::Toggle{edited ? kNoPreset : current});
  name_button.look([](ButtonStatus s) { return flat_button_style(s); });

  Row bar;
  // The step buttons sit on either side of the name button, which fills the rest of the bar.
  bar.spacing(2).align_items(toolkit::Alignment::Center).width(Length::fill());
  bar.push(step_button(false));
  bar.push(std::move(name_button));
  bar.push(step_button(true));
  Container well{BrowserElement(std::move(bar))};
  well.width(Length::fill()).height(toolkit::px(kBarHeight)).padding(toolkit::Padding(2, 4));
  well.align_y(toolkit::Alignment::Center).look(palewick::well_style());
  return well;
}

// The type panel keeps its fixed width, and the presets panel takes the rest of the row.
BrowserElement preset_browser_view(const PresetBrowser& browser, FactoryPreset current) {
  Row row;
  row.spacing(kPanelGap).width(Length::fill()).height(Length::fill());
  row.push(type_panel(browser));
  row.push(presets_panel(browser, current));
  return row;
}

// In the header row, a filling space pushes the header element to the right edge after the title.
// The body box fills the remaining height below the card title.
BrowserElement browser_panel(std::string title, BrowserElement header, BrowserElement body) {
  Row header_row;
  header_row.spacing(px6()).align_items(toolkit::Alignment::Center).width(Length::fill());
  header_row.push(palewick::body_label<M>(std::move(title)));
  header_row.push(toolkit::Space<M>(Length::fill(), toolkit::px(0)));
  header_row.push(std::move(header));
  Container body_box(std::move(body));
  body_box.width(Length::fill()).height(Length::fill()).padding(toolkit::Padding(px8()));
  Column column;
  column.width(Length::fill()).height(Length::fill());
  column.push(palewick::card_title<M>(std::move(header_row)));
  column.push(std::move(body_box));
  Container panel{BrowserElement(std::move(column))};
  panel.width(Length::fill()).height(Length::fill()).look(palewick::panel_style());
  return panel;
}

// The label dims to MID when the count is 0. The label's weight and the dot follow the selection.
BrowserElement type_chip(const TypeChip& chip) {
  Row content;
  content.spacing(px6()).align_items(toolkit::Alignment::Center).width(Length::fill());
  content.push(chip_dot(chip.selected ? palewick::ACCENT : palewick::TRACK));
  Text label{std::string(chip.label)};
  label.font(chip.selected ? palewick::GEIST_MEDIUM : palewick::GEIST).size(12).line_height(palewick::LINE_HEIGHT);
  label.color(chip.count > 0 ? palewick::TEXT : palewick::MID);
  content.push(std::move(label));
  // This spacer keeps every chip's count in one right-aligned column.
  content.push(toolkit::Space<M>(Length::fill(), toolkit::px(0)));  // the counts line up on the right
  Text count(std::to_string(chip.count));
  count.font(palewick::GEIST_MONO).size(11).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT_MUTED);
  content.push(std::move(count));
  Button b{BrowserElement(std::move(content))};
  b.width(Length::fill()).padding(toolkit::Padding(5, 8));
  // A disabled chip carries no message, so pressing it does nothing.
  b.on_press_maybe(chip.enabled ? std::optional<M>(browser::SetType{chip.type}) : std::nullopt);
  b.look([selected = chip.selected](ButtonStatus s) { return type_chip_style(s, selected); });
  return b;
}

// Each key is drawn as its own cap, so {"↑", "↓"} gives two caps before the word.
BrowserElement key_hint(const std::vector<std::string_view>& keys, std::string_view word) {
  Row row;
  row.spacing(px4()).align_items(toolkit::Alignment::Center);
  for (std::string_view key : keys) {
    Text name{std::string(key)};
    name.font(palewick::GEIST_MONO).size(10.5f).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT_DIM);
    Container cap{BrowserElement(std::move(name))};
    cap.padding(toolkit::Padding(1, 5)).center().look(palewick::keycap_style());
    row.push(std::move(cap));
  }
  row.push(text(std::string(word), 11, palewick::TEXT_MUTED));
  return row;
}

// A 5 x 5 space gives the container its size, and dot_style draws the dot in the colour given.
BrowserElement chip_dot(palewick::Color colour) {
  Container dot{BrowserElement(toolkit::Space<M>(toolkit::px(5), toolkit::px(5)))};
  dot.width(toolkit::px(5)).height(toolkit::px(5)).look(palewick::dot_style(colour));
  return dot;
}

}  // namespace tolvanel::editor
