#include "palewick/modulation/sources.h"

#include <array>

namespace palewick::modulation {
namespace {

using fernhook::params::kDestFirstKnob;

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

constexpr std::array<std::string_view, kDestinationCount> kDestinationLabels{
    "Off",          "Rotary Speed",     "Rotary Brake",  "Filter Cutoff",  "Filter Resonance", "Filter Mix",
    "Dist Drive",   "Dist Tone",        "Dist Mix",      "Chorus Rate",    "Chorus Depth",     "Chorus Mix",
    "Flanger Rate", "Flanger Depth",    "Flanger Feedback", "Flanger Mix", "Delay Time",       "Delay Feedback",
    "Delay Mix",    "Reverb Size",      "Reverb Damp",   "Reverb Mix",     "EQ Low Gain",      "EQ Mid Freq",
    "EQ Mid Gain",  "EQ High Gain"};

static_assert(kDestFirstKnob + fernhook::effects::kFxTargetCount == kDestinationCount);

}  // namespace

const ModSourceLook& mod_source_look(std::uint8_t source) { return kSources[source < kSourceCount ? source : 0]; }

bool is_bipolar_source(std::uint8_t source) {
  return source < kSourceCount && fernhook::params::is_bipolar(fernhook::params::ModSource(source));
}

std::string_view mod_destination_label(std::uint8_t destination) {
  return kDestinationLabels[destination < kDestinationCount ? destination : 0];
}

FxTarget mod_destination_index(std::uint8_t destination) {
  return destination >= kDestFirstKnob && destination < kDestinationCount ? FxTarget(destination - kDestFirstKnob)
                                                                            : kNoTarget;
}

std::uint8_t mod_destination_code(FxTarget target) {
  return target < fernhook::effects::kFxTargetCount ? std::uint8_t(target + kDestFirstKnob) : 0;
}

}  // namespace palewick::modulation
