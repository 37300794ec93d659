#pragma once
// The 51 factory presets: constant records of the organ settings and the
// complete effects record each preset loads.

#include <array>
#include <cstdint>
#include <string_view>

#include "fernhook/effects/settings.h"

namespace fernhook::presets {

inline constexpr std::size_t kFactoryPresetCount = 51;

// The "Preset" choice: a factory preset number 0..50.
using FactoryPreset = std::uint8_t;
inline constexpr FactoryPreset kNoPreset = 255;

struct PresetData {
  std::array<float, 6> footage{};  // Continental sliders 16', 8', 4', IV, ~, M
  float key_click = 0.4f;
  float level_db = 0.0f;           // output level, becomes "Gain"
  effects::FxSettings fx;
  std::array<bool, 7> tabs{};      // Compact voice tabs in parameter order
  std::array<bool, 5> boosters{};  // 16', 8', 4', All Booster, MTB On
  bool vibrato_fast = false;
  bool vibrato_heavy = false;
  std::uint8_t bass = 2;           // Bass Level: 0 p, 1 mf, 2 f
  std::uint8_t organ_model = 0;    // 0 Continental, 1 Compact
  bool vibrato = false;
};

// The record of preset `preset` (0..50; any other number gives preset 0's).
PresetData factory_preset_data(FactoryPreset preset);

// The id stored in the state ("cont_garage") and the display name ("Garage").
std::string_view factory_preset_id(FactoryPreset preset);
std::string_view factory_preset_name(FactoryPreset preset);

}  // namespace fernhook::presets
