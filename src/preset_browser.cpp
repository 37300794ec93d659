/*
 * Groups, tags, searches and steps through the factory presets for the preset browser. Each preset
 * gets a type from its number and tags worked out from its preset data, and its search text joins
 * its name, type name and tag words. Matching lowers the query and that text through the same
 * decoding and case mapping, so a search ignores case, and each word of the query must appear in
 * the text. PresetBrowser::update takes one message at a time, changes the open state, query and
 * filters, and may answer with a preset to load and a field to focus.
 */
#include "src/preset_browser.h"

#include <algorithm>

#include <utf8proc.h>

namespace tolvanel {
namespace {

using fernhook::presets::kNoPreset;

bool is_space(char32_t c) {
  // Unicode white space: the separator categories and the C0 and C1 space controls.
  const utf8proc_category_t category = utf8proc_category(utf8proc_int32_t(c));
  // The separator categories alone miss tab, line feed and the other C0 space controls, which the
  // range 0x09..0x0D and U+0085 add.
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP ||
         (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

// UTF-8 to code points; a byte that starts no valid sequence reads as U+FFFD.
std::u32string decode(std::string_view text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + i, utf8proc_ssize_t(text.size() - i), &c);
    // A length of zero or less is an error from utf8proc_iterate; stepping one byte lets decoding
    // pick up at the next byte, so "a\xFFb" gives a, U+FFFD, b.
    if (length <= 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(char32_t(c));
    i += std::size_t(length);
  }
  return out;
}

// Full lower-casing: each code point's lower-case mapping, where the one
// unconditional mapping to more than one code point, the dotted capital I,
// becomes i and a combining dot above. (The final-sigma rule only chooses
// between two Greek letters, which no search text holds.)
std::u32string lowered(std::string_view text) {
  std::u32string out;
  for (const char32_t c : decode(text)) {
    if (c == 0x130) {
      out += U"i\u0307";
    } else {
      out.push_back(char32_t(utf8proc_tolower(utf8proc_int32_t(c))));
    }
  }
  return out;
}

}  // namespace

PresetType preset_type_of(FactoryPreset preset) {
  if (preset == 0 || preset == 16) return PresetType::Init;
  if (preset == 7) return PresetType::Bass;
  return PresetType::Keys;
}

std::string_view preset_type_name(PresetType type) {
  switch (type) {
    case PresetType::Init: return "Init";
    case PresetType::Bass: return "Bass";
    case PresetType::Lead: return "Lead";
    case PresetType::Keys: return "Keys";
  }
  return "";
}

std::string_view PresetTags::word(std::size_t bit) {
  static constexpr std::string_view kWords[kWordCount] = {"Bright", "Dark", "Short", "Sustained",
                                                           "Evolving", "Wide", "Inharmonic"};
  // An index past the last word gives an empty view instead of reading outside the table.
  return bit < kWordCount ? kWords[bit] : std::string_view{};
}

PresetTags PresetTags::of(const fernhook::presets::PresetData& d) {
  PresetTags tags;
  const auto set = [&tags](Bit bit) { tags.bits = std::uint16_t(tags.bits | (1u << bit)); };
  // A Compact preset always gets exactly one of Bright and Dark: Bright when tab 2, 3 or 5 or
  // booster 4 is on.
  if (d.organ_model == 1) {
    set(d.tabs[2] || d.tabs[3] || d.tabs[5] || d.boosters[4] ? Bright : Dark);
  } else {
    // For the Continental, footage 2 and 3 make the upper sum: 6 + 4 = 10 is Bright, a sum of 0
    // with some lower footage is Dark, and a sum between 0 and 10 gets neither tag.
    const float upper = d.footage[2] + d.footage[3];
    if (upper >= 10.0f) {
      set(Bright);
    } else if (upper == 0.0f && d.footage[0] + d.footage[1] > 0.0f) {
      set(Dark);
    }
  }
  set(Sustained);
  if (d.fx.reverb_mix >= 0.3f || d.vibrato) set(Wide);
  return tags;
}

PresetTags preset_tags_of(FactoryPreset preset) {
  return PresetTags::of(fernhook::presets::factory_preset_data(preset));
}

PresetTags preset_tags(const std::vector<FactoryPreset>& presets) {
  PresetTags all;
  // Bitwise OR of every preset's tags: a tag is set when at least one preset in the list carries
  // it.
  for (const FactoryPreset p : presets) all.bits = std::uint16_t(all.bits | preset_tags_of(p).bits);
  return all;
}

std::vector<FactoryPreset> preset_order() {
  std::vector<FactoryPreset> base;
  // The numbers 0 to 50 each appear once in this base order; the stable sort keeps that order
  // within each type.
  for (int p = 0; p <= 15; ++p) base.push_back(FactoryPreset(p));
  for (int p = 37; p <= 42; ++p) base.push_back(FactoryPreset(p));
  for (int p = 16; p <= 36; ++p) base.push_back(FactoryPreset(p));
  for (int p = 43; p <= 50; ++p) base.push_back(FactoryPreset(p));
  std::stable_sort(base.begin(), base.end(), [](FactoryPreset a, FactoryPreset b) {
    return std::uint8_t(preset_type_of(a)) < std::uint8_t(preset_type_of(b));
  });
  return base;
}

std::string preset_search_text(FactoryPreset preset) {
  std::string text(fernhook::presets::factory_preset_name(preset));
  text += ' ';
  text += preset_type_name(preset_type_of(preset));
  const PresetTags tags = preset_tags_of(preset);
  for (std::size_t bit = 0; bit < PresetTags::kWordCount; ++bit) {
    if (tags.has(bit)) {
      text += ' ';
      text += PresetTags::word(bit);
    }
  }
  return text;
}

bool PresetBrowser::preset_matches(FactoryPreset preset) const {
  const PresetTags tags = preset_tags_of(preset);
  // Each bit set in tag_filter must also be set in the preset's tags: a Dark|Wide filter rejects a
  // preset tagged only Dark.
  if ((tag_filter.bits & ~tags.bits) != 0) return false;
  const std::u32string haystack = lowered(preset_search_text(preset));
  const std::u32string needle = lowered(query);
  std::size_t i = 0;
  // Splits the lowered query at white space and needs each word as a substring of the lowered
  // search text; a blank query has no words and matches. "  Dark  bass" looks up "dark" and "bass"
  // separately.
  while (i < needle.size()) {
    while (i < needle.size() && is_space(needle[i])) ++i;
    std::size_t end = i;
    while (end < needle.size() && !is_space(needle[end])) ++end;
    if (end > i && haystack.find(needle.substr(i, end - i)) == std::u32string::npos) return false;
    i = end;
  }
  return true;
}

std::vector<FactoryPreset> PresetBrowser::filtered(const std::vector<FactoryPreset>& list) const {
  std::vector<FactoryPreset> out;
  for (const FactoryPreset p : list) {
    if ((type_filter == kAnyType || std::uint8_t(preset_type_of(p)) == type_filter) && preset_matches(p)) {
      out.push_back(p);
    }
  }
  return out;
}

std::vector<FactoryPreset> PresetBrowser::matches_any_type() const {
  std::vector<FactoryPreset> out;
  for (const FactoryPreset p : preset_order) {
    if (preset_matches(p)) out.push_back(p);
  }
  return out;
}

bool PresetBrowser::filters_clear() const {
  const std::u32string q = decode(query);
  // all_of is true on an empty range, so an empty query counts as blank.
  const bool blank = std::all_of(q.begin(), q.end(), is_space);
  return blank && type_filter == kAnyType && tag_filter.bits == 0;
}

PresetBrowserResult PresetBrowser::update(const PresetBrowserMessage& message, FactoryPreset current) {
  PresetBrowserResult result;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, browser::Toggle>) {
          open = !open;
          if (open) {
            // Only opening records the preset for Cancel; Close keeps the recorded preset until
            // the next opening overwrites it.
            preset_at_open = m.current;
            result.focus = kPresetSearchFieldId;
          }
        } else if constexpr (std::is_same_v<M, browser::Close>) {
          open = false;
        } else if constexpr (std::is_same_v<M, browser::Cancel>) {
          open = false;
          // Cancel loads the preset from opening time only if it differs from the current one,
          // then forgets it.
          if (preset_at_open != current) result.load = preset_at_open;
          preset_at_open = kNoPreset;
        } else if constexpr (std::is_same_v<M, browser::Reload>) {
          result.load = current;
        } else if constexpr (std::is_same_v<M, browser::Query>) {
          query = m.text;
        } else if constexpr (std::is_same_v<M, browser::Confirm>) {
          // With nothing in the list there is nothing to keep: the browser
          // stays open on the query that found nothing.
          const std::vector<FactoryPreset> list = filtered();
          if (open && !list.empty()) {
            open = false;
            // The current preset stays if the filtered list holds it; otherwise the first entry of
            // the list loads.
            if (std::find(list.begin(), list.end(), current) == list.end()) result.load = list[0];
          }
        } else if constexpr (std::is_same_v<M, browser::Select>) {
          result.load = m.preset;
        } else if constexpr (std::is_same_v<M, browser::Step>) {
          std::vector<FactoryPreset> list = filtered();
          // With no match, stepping runs through the full order instead.
          if (list.empty()) list = preset_order;
          if (list.empty()) return;  // nothing to step through
          const auto it = std::find(list.begin(), list.end(), current);
          // A current preset that is not in the list steps to the list's first entry.
          if (it == list.end()) {
            result.load = list[0];
          } else {
            const std::size_t i = std::size_t(it - list.begin());
            const std::size_t n = list.size();
            // Wraps at both ends: with n = 5, stepping back from i = 0 gives (0 + 5 - 1) % 5 = 4,
            // and stepping forward from i = 4 gives 0.
            result.load = m.next ? list[(i + 1) % n] : list[(i + n - 1) % n];
          }
        } else if constexpr (std::is_same_v<M, browser::SetType>) {
          type_filter = m.type;
        } else if constexpr (std::is_same_v<M, browser::ToggleTag>) {
          // The tag bits are 16 wide; a bit of 16 or more leaves the filter unchanged instead of
          // shifting outside it.
          if (m.bit < 16) tag_filter.bits = std::uint16_t(tag_filter.bits ^ (1u << m.bit));
        } else if constexpr (std::is_same_v<M, browser::Clear>) {
          query.clear();
          tag_filter = {};
          type_filter = kAnyType;
        }
      },
      message);
  return result;
}

}  // namespace tolvanel
