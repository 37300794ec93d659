#pragma once
// Loading a factory preset: the list of parameter changes that sets the organ,
// its effects and the preset choice, leaving the player's own settings alone.

#include <vector>

#include "fernhook/presets/factory.h"
#include "framework/params/param.h"
#include "src/params/tolvanel_params.h"

namespace tolvanel {

using fernhook::presets::FactoryPreset;
using fernhook::presets::PresetData;

// The changes of a preset load, in order: the model, that model's voicing, the
// vibrato switch, key click and level, the effects with their switches and the
// defaults presets do not carry, and last (unless `preset` is kNoPreset) the
// "Preset" choice. Reads only the modulation slots from `params`.
std::vector<framework::ParamAssignment> preset_param_changes(const PresetData& data, params::TolvanelParams& params,
                                                             FactoryPreset preset);

// The effects part of the list: 58 values, eight On switches, the unpreset defaults.
std::vector<framework::ParamAssignment> preset_fx_mod_changes(fernhook::params::FxParams& fx,
                                                              const fernhook::effects::FxSettings& settings,
                                                              const fernhook::params::ModMatrixParams& slots);

}  // namespace tolvanel
