/*
 * Builds the ordered lists of parameter assignments that load a factory preset.
 * preset_param_changes sets the organ model, then the voicing for that model only, then vibrato,
 * click and level, and appends the effects part built by preset_fx_mod_changes. That part writes
 * every effect settings field, derives each effect's On switch from its Mix and from the
 * modulation slots as they currently stand, and then adds the unpreset defaults. Knob values go
 * through param_preview, choices through a normalized index, and switches as 0 or 1.
 */
#include "src/presets.h"

#include <cmath>

#include "fernhook/params/fx_targets.h"
#include "framework/params/formatters.h"

namespace tolvanel {
namespace {

using framework::ParamAssignment;
using framework::ParamRef;

template <typename P>
ParamRef ref(P& param) {
  return {param.kind(), &param};
}

ParamAssignment index_change(framework::IntParam& param, std::int32_t index) {
  // The raw index is normalized through the parameter's own range, so the assignment carries the
  // same kind of value as the other changes.
  return {ref(param), param.range().normalize(index)};
}

ParamAssignment switch_change(framework::BoolParam& param, bool on) { return {ref(param), on ? 1.0f : 0.0f}; }

// The change that sets a parameter to the value of its settings field.
ParamAssignment setting_change(framework::FloatParam& knob, float plain) {
  // Overloads on the parameter type, so the generic lambda in preset_fx_mod_changes picks the
  // knob, choice or switch form for each field.
  return fernhook::params::param_preview(knob, plain);
}
ParamAssignment setting_change(framework::IntParam& choice, std::uint8_t index) { return index_change(choice, index); }
ParamAssignment setting_change(framework::BoolParam& on, std::uint8_t value) { return switch_change(on, value != 0); }

// Whether a destination code is one of the knobs of an effect.
bool reaches_effect(std::int32_t destination, fernhook::effects::EffectKind kind) {
  const fernhook::effects::FxTarget target = fernhook::params::destination_target(destination);
  // The kNoTarget test comes first, so kFxTargetKnobs is only indexed with a real target.
  return target != fernhook::effects::kNoTarget && fernhook::params::kFxTargetKnobs[target].effect == kind;
}

}  // namespace

std::vector<ParamAssignment> preset_fx_mod_changes(fernhook::params::FxParams& fx,
                                                   const fernhook::effects::FxSettings& s,
                                                   const fernhook::params::ModMatrixParams& slots) {
  std::vector<ParamAssignment> c;
  // The reserve is only a capacity hint; push_back still grows the vector if more entries arrive.
  c.reserve(58 + 8 + 12);
  // Every field of the record, group by group.
  fernhook::params::for_each_setting(fx, [&](auto& param, auto field) {
    // s.*field reads the settings member that the field pointer names; its type picks the
    // setting_change overload.
    c.push_back(setting_change(param, s.*field));
  });

  // An effect is switched on when its Mix is above 0 or a working slot routes
  // to one of its parameters (the Rotary only by its Mix).
  const float mixes[] = {s.filter_mix, s.dist_mix, s.chorus_mix, s.flanger_mix,
                         s.delay_mix,  s.reverb_mix, s.eq_mix,   s.rotary_mix};
  // mixes is indexed by the effect kind, so its order must follow EffectKind's numbering.
  for (std::uint8_t k = 0; k < fernhook::effects::kEffectCount; ++k) {
    const auto kind = fernhook::effects::EffectKind(k);
    bool on = mixes[k] > 0.0f;
    for (const fernhook::params::ModSlotParams& slot : slots.slots) {
      const float amount = slot.amt.value();
      // A slot counts only when it is not bypassed and has a finite, nonzero Amt; for example, Amt
      // 0.3 routed to a Delay knob turns Delay on even when delay_mix is 0.
      if (!slot.byp.value() && std::isfinite(amount) && amount != 0.0f && reaches_effect(slot.dst.value(), kind)) {
        on = true;
      }
    }
    c.push_back(switch_change(fx.on_switch(kind), on));
  }

  const std::vector<ParamAssignment> defaults = fx.unpreset_values();
  c.insert(c.end(), defaults.begin(), defaults.end());
  return c;
}

std::vector<ParamAssignment> preset_param_changes(const PresetData& data, params::TolvanelParams& p,
                                                  FactoryPreset preset) {
  std::vector<ParamAssignment> c;
  c.push_back(index_change(p.model, data.organ_model));
  // Only the Compact model gets tabs, boosters, vibrato speed and depth, and bass; any other model
  // gets the footage sliders, and the controls of the model not chosen keep their values.
  if (data.organ_model == std::uint8_t(params::OrganModel::Compact)) {
    for (std::size_t i = 0; i < p.tabs.size(); ++i) c.push_back(switch_change(p.tabs[i], data.tabs[i]));
    for (std::size_t i = 0; i < p.boosters.size(); ++i) c.push_back(switch_change(p.boosters[i], data.boosters[i]));
    c.push_back(switch_change(p.vib_fast, data.vibrato_fast));
    c.push_back(switch_change(p.vib_heavy, data.vibrato_heavy));
    c.push_back(index_change(p.bass_level, data.bass));
  } else {
    for (std::size_t i = 0; i < p.sliders.size(); ++i) c.push_back(fernhook::params::param_preview(p.sliders[i], data.footage[i]));
  }
  c.push_back(switch_change(p.vib_on, data.vibrato));
  c.push_back(fernhook::params::param_preview(p.click, data.key_click));
  // The preset stores its level in dB, which is converted to a linear gain before the preview.
  c.push_back(fernhook::params::param_preview(p.gain, framework::db_to_gain(data.level_db)));
  const std::vector<ParamAssignment> fx = preset_fx_mod_changes(p.fx, data.fx, p.mod_matrix);
  c.insert(c.end(), fx.begin(), fx.end());
  // With kNoPreset the Preset choice is left as it was.
  if (preset != fernhook::presets::kNoPreset) c.push_back(index_change(p.preset, preset));
  return c;
}

}  // namespace tolvanel
