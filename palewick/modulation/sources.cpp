/*
 * Holds the fixed name, tag and colour of each modulation source and the label of each destination
 * code. It clamps any code out of range to entry 0 of its table, and passes target and code
 * conversions on to the effect parameter tables.
 */
#include "palewick/modulation/sources.h"

#include <array>

#include "fernhook/params/fx_targets.h"

namespace palewick::modulation {
namespace {

// Indexed by source code, so this order must match the source numbering used by the slot
// parameters.
constexpr std::array<ModSourceLook, kSourceCount> kSources{{
    {"Env 1", "E1", Color::from_hex(0xFF8A3D)},
    {"Env 2", "E2", Color::from_hex(0x22C9DC)},
    {"LFO 1", "L1", Color::from_hex(0xCB63B6)},
    {"LFO 2", "L2", Color::from_hex(0x5ECE6D)},
    {"Velocity", "VL", Color::from_hex(0x6A9DEA)},
    {"Key track", "KT", Color::from_hex(0x4DBBBB)},
    {"Mod wheel", "MW", Color::from_hex(0xE6C44A)},
    {"Pitch bend", "PB", Color::from_hex(0xA98BE8)},
    {"Aftertouch", "AT", Color::from_hex(0xE8697A)},
    {"Random", "RN", Color::from_hex(0xB0B6BE)},
    {"Breath", "BR", Color::from_hex(0xC7D26B)},
    {"Pedal", "PD", Color::from_hex(0x7FD6B0)},
    {"Pedal latch", "PL", Color::from_hex(0x3FA886)},
}};

// The labels by destination code: "Off", the two rotary switches, then the knobs' labels.
constexpr std::array<std::string_view, kDestinationCount> kDestinationLabels = [] {
  // Codes 0..2 have fixed labels; the rest are filled from the effect knob table at compile time,
  // each at its knob's destination code.
  std::array<std::string_view, kDestinationCount> labels{"Off", "Rotary Speed", "Rotary Brake"};
  for (const fernhook::params::FxTargetKnob& knob : fernhook::params::kFxTargetKnobs) {
    labels[fernhook::params::knob_destination(knob.target)] = knob.label;
  }
  return labels;
}();

}  // namespace

// Out-of-range codes read as entry 0, so callers always get a valid look.
const ModSourceLook& mod_source_look(std::uint8_t source) { return kSources[source < kSourceCount ? source : 0]; }

bool is_bipolar_source(std::uint8_t source) {
  // The range check comes first, so no byte outside 0..12 is ever cast to ModSource.
  return source < kSourceCount && fernhook::params::is_bipolar(fernhook::params::ModSource(source));
}

std::string_view mod_destination_label(std::uint8_t destination) {
  return kDestinationLabels[destination < kDestinationCount ? destination : 0];
}

FxTarget mod_destination_index(std::uint8_t destination) { return fernhook::params::destination_target(destination); }

std::uint8_t mod_destination_code(FxTarget target) { return fernhook::params::knob_destination(target); }

}  // namespace palewick::modulation
