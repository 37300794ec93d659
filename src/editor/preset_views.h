#pragma once
// The preset bar of the window header and the preset browser that takes the
// page's place while it is open.
//
// The bar names the current preset (a "*" when its settings were edited),
// tells its place in the current selection and steps to the previous or next
// one; pressing the name opens the browser. The browser filters by type,
// query and character; stepping with the arrow keys auditions, Enter keeps,
// Escape goes back. Both views are pure functions of the browser model and
// emit its messages; the application lifts them at the seam:
//   preset_bar_view(gui.browser, current, gui.preset_edited).map(to_ui)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "palewick/palette.h"
#include "src/preset_browser.h"
#include "toolkit/core/widget.h"

namespace tolvanel::editor {

using BrowserElement = toolkit::Element<PresetBrowserMessage>;

// ---- Derived values ----

// The current preset's place: 1-based in the filtered list when it is there,
// else in the whole order with the order's length; 0 when in neither.
struct PresetPosition {
  std::size_t position = 0;
  std::size_t count = 0;
  bool operator==(const PresetPosition&) const = default;
};
PresetPosition preset_position(const PresetBrowser& browser, FactoryPreset current);
// "Keys · 3/51": the current preset's type, its position and the count.
std::string position_text(const PresetBrowser& browser, FactoryPreset current);

// The character words of a set of tags, in bit order.
std::vector<std::string_view> tag_words(PresetTags tags);

// One type chip: its label, the type number (kAnyType for "All"), how many
// presets of the query and tag match it, and whether it can be pressed (a
// chip counting 0 cannot, unless it is the selected one).
struct TypeChip {
  std::string_view label;
  std::uint8_t type = kAnyType;
  std::size_t count = 0;
  bool selected = false;
  bool enabled = true;
  bool operator==(const TypeChip&) const = default;
};
// "All", then every type some preset of the order has, in type order.
std::vector<TypeChip> type_chips(const PresetBrowser& browser);

// The tag bits some preset of the order carries, in bit order.
std::vector<std::uint8_t> available_tag_bits(const PresetBrowser& browser);

// ---- Views ----

BrowserElement preset_bar_view(const PresetBrowser& browser, FactoryPreset current, bool edited);
BrowserElement preset_browser_view(const PresetBrowser& browser, FactoryPreset current);

// ---- Building blocks ----

// A panel of the browser: its title and header element in the title bar, a
// dark rule, the body px8 inside.
BrowserElement browser_panel(std::string title, BrowserElement header, BrowserElement body);
BrowserElement type_chip(const TypeChip& chip);
// Key caps, then the word they stand for: ["Esc"], "go back".
BrowserElement key_hint(const std::vector<std::string_view>& keys, std::string_view word);
// A 5 x 5 dot.
BrowserElement chip_dot(palewick::Color colour);

}  // namespace tolvanel::editor
