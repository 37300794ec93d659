#pragma once
// How the editor names and colours the modulation sources and destinations:
// each source's name, two-letter tag and colour, each destination's label, and
// the codes that tie destinations to the effect knobs.
//
// Codes are bytes. A source is 0..12 (Env 1 .. Pedal latch); a destination is
// 0 (none), 1 and 2 (the rotary speed and brake switches) or 3..25 (the 23
// effect knobs); an effect knob's target is its destination code minus 3.
// Effect parameters are found through the target, never through the
// destination's id: several ids differ from those of the parameters.
//
//   source_tag_label<M>(mod_source_look(6).tag, mod_source_look(6).colour)   // "MW" in amber-yellow

#include <cstdint>
#include <string_view>

#include "fernhook/effects/kinds.h"
#include "fernhook/params/matrix.h"
#include "palewick/palette.h"

namespace palewick::modulation {

using fernhook::effects::FxTarget;
using fernhook::effects::kNoTarget;

inline constexpr std::uint8_t kSourceCount = fernhook::params::kModSourceCount;         // 13
inline constexpr std::uint8_t kDestinationCount = fernhook::params::kModDestinationCount;  // 26
// "No source" and "no destination" where a code may be absent (a drag, a drop target).
inline constexpr std::uint8_t kNone = 255;

// How one source appears: "Mod wheel", "MW", #E6C44A.
struct ModSourceLook {
  std::string_view name;
  std::string_view tag;
  Color colour;
};

// The look of a source; a code outside 0..12 reads as Env 1.
const ModSourceLook& mod_source_look(std::uint8_t source);

// Whether a source swings both ways (-1..1): LFO 1, LFO 2, Key track, Pitch
// bend and Random. False outside 0..12.
bool is_bipolar_source(std::uint8_t source);

// The label of a destination in route texts and destination lists ("Filter
// Cutoff", "Rotary Speed"); "Off" for 0 and for codes outside 0..25.
std::string_view mod_destination_label(std::uint8_t destination);

// The effect-knob target of a destination: code - 3 for 3..25, else kNoTarget.
FxTarget mod_destination_index(std::uint8_t destination);
// The destination of an effect-knob target: target + 3 for 0..22, else 0 (none).
std::uint8_t mod_destination_code(FxTarget target);

}  // namespace palewick::modulation
