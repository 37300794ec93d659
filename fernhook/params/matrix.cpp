/*
 * Builds the host parameters of the two modulation slots. Each slot gets a source choice, a
 * destination choice, a bipolar amount, a via choice, and Flip and Bypass switches, all named by
 * slot number. The source choices come from two parallel tables. The destination choices come from
 * a compile-time table laid out by destination code from the fx target rows. ModMatrixParams joins
 * the slots' maps into one, tagging each with its slot number. It holds no serialized fields, so
 * deserialization only logs the keys it is handed.
 */
#include "fernhook/params/matrix.h"

#include <fmt/format.h>

#include "framework/core/log.h"
#include "framework/params/formatters.h"

namespace fernhook::params {
namespace {

constexpr const char* kLogTarget = "fernhook::params::matrix";

// Both tables are indexed by ModSource value, so they keep the enum's order and its count of 13,
// and kSourceNames[i] labels kSourceIds[i].
constexpr const char* kSourceIds[] = {"env1", "env2", "lfo1", "lfo2", "vel",    "key",  "mw",
                                      "bend", "at",   "rnd",  "breath", "ped", "ped_l"};
constexpr const char* kSourceNames[] = {"Env 1",      "Env 2",  "LFO 1",  "LFO 2", "Velocity", "Key track", "Mod wheel",
                                        "Pitch bend", "Aftertouch", "Random", "Breath", "Pedal",  "Pedal latch"};

// The destination ids by code: the two rotary switches, then the knobs' ids.
constexpr std::array<std::string_view, kModDestinationCount> kDestinationIds = [] {
  // Codes 0..2 are filled here. The loop puts each knob row at target + 3, so Delay Time, target
  // 13, lands at code 16. The static_assert in the targets header makes the 23 rows fill codes
  // 3..25 exactly.
  std::array<std::string_view, kModDestinationCount> ids{"none", "fx_rotary_speed", "fx_rotary_brake"};
  for (const FxTargetKnob& knob : kFxTargetKnobs) ids[knob_destination(knob.target)] = knob.destination_id;
  return ids;
}();

// "fx_rotary_speed" is shown as "FxRotarySpeed": the words capitalised and run together.
std::string destination_name(std::string_view id) {
  if (id == "none") return "None";
  std::string name;
  bool start = true;
  for (const char c : id) {
    if (c == '_') {
      start = true;
    } else {
      // Only lowercase ASCII letters are raised; digits and other characters pass through, so
      // "fx_eq_low_gain" becomes "FxEqLowGain".
      name += start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
      start = false;
    }
  }
  return name;
}

std::vector<framework::ChoiceVariant> destination_variants() {
  std::vector<framework::ChoiceVariant> variants;
  for (const std::string_view id : kDestinationIds) variants.push_back({std::string(id), destination_name(id)});
  return variants;
}

std::vector<framework::ChoiceVariant> via_variants() {
  // Via value 0 is none, so value v names source v - 1: Via 1 is Env 1 and Via 13 is Pedal latch.
  std::vector<framework::ChoiceVariant> variants{{"none", "\u2014"}};
  for (std::size_t i = 0; i < kModSourceCount; ++i) variants.push_back({kSourceIds[i], kSourceNames[i]});
  return variants;
}

void log_unknown_field(std::string_view key) {
  framework::log(framework::LogLevel::Trace, kLogTarget,
                 "Unknown serialized field name: {} (this may not be accurate when using nested param structs)", key);
}

}  // namespace

std::string_view mod_destination_id(ModDestination code) {
  // Codes past 25 read as "none" instead of indexing beyond the table.
  return code < kModDestinationCount ? kDestinationIds[code] : "none";
}

// The slot number goes into every display name, so slot 2's amount is "Mod 2 Amt". Via starts at
// none, and Flip and Bypass start off.
ModSlotParams::ModSlotParams(std::size_t n, ModSource default_src, ModDestination default_dst, float default_amt)
    : src(fmt::format("Mod {} Src", n), std::int32_t(default_src), framework::choice_variants(kSourceIds, kSourceNames)),
      dst(fmt::format("Mod {} Dst", n), default_dst, destination_variants()),
      amt(fmt::format("Mod {} Amt", n), default_amt, framework::FloatRange::linear(-1.0f, 1.0f),
          framework::FloatOptions{.smoothing = framework::Smoothing::linear(20.0f),
                                  .value_to_string = framework::v2s_rounded(2)}),
      via(fmt::format("Mod {} Via", n), kNoVia, via_variants()),
      flip(fmt::format("Mod {} Flip", n), false),
      byp(fmt::format("Mod {} Bypass", n), false) {}

framework::ParamMap ModSlotParams::param_map() {
  using framework::map_entry;
  return {map_entry("src", src), map_entry("dst", dst),   map_entry("amt", amt),
          map_entry("via", via), map_entry("flip", flip), map_entry("byp", byp)};
}

ModMatrixParams::ModMatrixParams()
    : slots{ModSlotParams(1, ModSource::PedalLatch, kDestRotarySpeed, 1.0f),
            ModSlotParams(2, ModSource::ModWheel, kDestNone, 0.5f)} {}

framework::ParamMap ModMatrixParams::param_map() {
  framework::ParamMap map;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    framework::ParamMap slot = slots[i].param_map();
    // Each slot's entries are tagged with its 1-based number before they are moved into the
    // combined map, so slot 1's six entries precede slot 2's.
    framework::array_member_param_map(slot, i + 1, "Mod slot");
    map.insert(map.end(), std::make_move_iterator(slot.begin()), std::make_move_iterator(slot.end()));
  }
  return map;
}

void ModMatrixParams::deserialize_fields(const framework::FieldMap& fields) const {
  // The matrix holds no fields: it and each slot report what they are handed.
  for (const auto& [key, text] : fields) log_unknown_field(key);
  // Keys ending in a slot suffix are logged a second time with the suffix stripped, so "foo_2" is
  // reported as "foo_2" and then as "foo". Nothing is stored.
  for (std::size_t n = 1; n <= slots.size(); ++n) {
    const std::string suffix = fmt::format("_{}", n);
    for (const auto& [key, text] : fields) {
      if (key.ends_with(suffix)) log_unknown_field(std::string_view(key).substr(0, key.size() - suffix.size()));
    }
  }
}

}  // namespace fernhook::params
