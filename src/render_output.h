#pragma once
// The output stage of the per-sample render: modulation sources, one smoothing
// step of every effect parameter, tempo sync, the modulation matrix, and the
// output gain with its safety clamp.

#include <array>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/settings.h"
#include "fernhook/params/fx.h"
#include "fernhook/params/matrix.h"
#include "src/midi_input.h"

namespace tolvanel::render {

// The modulation state the render rewrites every sample.
struct ModState {
  fernhook::params::ModSourceValues sources;
  std::array<float, 2> pedal_smoothing{};  // Pedal, Pedal latch
  std::array<float, 64> sums{};            // by destination code
  std::array<std::int32_t, 2> touched{};   // the codes the slots reached last sample
};

// Step 1: the sources from the controller state, the two pedals smoothed over 5 ms.
void update_mod_sources(ModState& state, const MidiInputState& midi, float pedal_coef);

// Step 2: advances every effect smoother once (the pre-delay excepted) and
// reads the choices and switches as they stand.
fernhook::effects::FxSettings take_fx_settings(fernhook::params::FxParams& fx);

// Whether any of the knobs take_fx_settings reads is gliding: while none is,
// every sample reads the same settings.
bool fx_settings_moving(const fernhook::params::FxParams& fx);

// Step 3: synced rates and times replace the knob values when Sync is on.
void apply_tempo_sync(fernhook::effects::FxSettings& settings, const fernhook::params::FxParams& fx, float tempo);

// Step 4: the two slots into per-destination sums, applied to the settings.
// `amounts` are the slots' smoothed Amt values of this sample.
void apply_mod_matrix(ModState& state, const std::array<float, 2>& amounts,
                      const fernhook::params::ModMatrixParams& matrix, const fernhook::params::FxParams& fx,
                      fernhook::effects::FxSettings& settings);

// Whether neither slot can reach a destination: each is bypassed, has no
// destination, or has an Amt that stands at 0. The matrix then changes no
// setting and leaves every sum at 0.
bool mod_matrix_quiet(const fernhook::params::ModMatrixParams& matrix);

// Clears the sums of the destinations the slots reached last sample.
void clear_mod_sums(ModState& state);

// Step 6: the output gain (about +25.4 dB on top of the Gain parameter), each
// channel clamped to -4..4, a sample that is not finite becomes 0.
fernhook::effects::Stereo output_gain(fernhook::effects::Stereo chain_out, float gain);

// The settings field each modulation target acts on.
float fernhook::effects::FxSettings::* target_field(fernhook::effects::FxTarget target);

}  // namespace tolvanel::render
