#pragma once
// The preset browser's model: each factory preset's type and character tags,
// the search test, and the browser state with its messages. Editor thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fernhook/presets/factory.h"

namespace tolvanel {

using fernhook::presets::FactoryPreset;

enum class PresetType : std::uint8_t { Init = 0, Bass = 1, Lead = 2, Keys = 3 };
inline constexpr std::uint8_t kAnyType = 255;

PresetType preset_type_of(FactoryPreset preset);
std::string_view preset_type_name(PresetType type);

// A set of character words: bit n stands for word n.
struct PresetTags {
  enum Bit : std::uint8_t { Bright = 0, Dark = 1, Short = 2, Sustained = 3, Evolving = 4, Wide = 5, Inharmonic = 6 };
  static constexpr std::size_t kWordCount = 7;

  std::uint16_t bits = 0;

  static PresetTags of(const fernhook::presets::PresetData& data);
  static std::string_view word(std::size_t bit);
  bool has(std::size_t bit) const { return bit < 16 && (bits >> bit) & 1; }
  bool operator==(const PresetTags&) const = default;
};

PresetTags preset_tags_of(FactoryPreset preset);
// The union of the tags of the listed presets.
PresetTags preset_tags(const std::vector<FactoryPreset>& presets);

// The display order: by type, each group in the base order 0..15, 37..42, 16..36, 43..50.
std::vector<FactoryPreset> preset_order();

// The text a query is matched against: name, type, then the tag words.
std::string preset_search_text(FactoryPreset preset);

namespace browser {
struct Toggle { FactoryPreset current; };
struct Close {};
struct Cancel {};
struct Reload {};
struct Query { std::string text; };
struct Confirm {};
struct Select { FactoryPreset preset; };
struct Step { bool next; };
struct SetType { std::uint8_t type; };
struct ToggleTag { std::uint8_t bit; };
struct Clear {};
}  // namespace browser

using PresetBrowserMessage = std::variant<browser::Toggle, browser::Close, browser::Cancel, browser::Reload,
                                          browser::Query, browser::Confirm, browser::Select, browser::Step,
                                          browser::SetType, browser::ToggleTag, browser::Clear>;

// What an update answers: a preset to load (kNoPreset: none) and, when the
// browser opens, the id of the widget to focus.
struct PresetBrowserResult {
  FactoryPreset load = fernhook::presets::kNoPreset;
  std::optional<std::string_view> focus;
};

inline constexpr std::string_view kPresetSearchFieldId = "preset-browser-search";

struct PresetBrowser {
  PresetBrowser() = default;
  explicit PresetBrowser(std::vector<FactoryPreset> order) : preset_order(std::move(order)) {}

  std::vector<FactoryPreset> preset_order;
  std::string query;
  PresetTags tag_filter;
  std::uint8_t type_filter = kAnyType;
  bool open = false;
  FactoryPreset preset_at_open = fernhook::presets::kNoPreset;

  // The tag and query test (the type filter is the caller's).
  bool preset_matches(FactoryPreset preset) const;
  // The presets of `list`, in order, that pass the type filter and the match.
  std::vector<FactoryPreset> filtered(const std::vector<FactoryPreset>& list) const;
  std::vector<FactoryPreset> filtered() const { return filtered(preset_order); }
  // The presets of the order, in order, that pass the match, of every type
  // (what the type chips count).
  std::vector<FactoryPreset> matches_any_type() const;
  // No query, no chips, every type.
  bool filters_clear() const;

  PresetBrowserResult update(const PresetBrowserMessage& message, FactoryPreset current);
};

}  // namespace tolvanel
