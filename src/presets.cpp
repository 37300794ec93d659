#include "src/presets.h"

#include <cmath>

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
  return {ref(param), param.range().normalize(index)};
}

ParamAssignment switch_change(framework::BoolParam& param, bool on) { return {ref(param), on ? 1.0f : 0.0f}; }

// The destination codes that belong to each effect, by kind.
struct CodeRange {
  std::int32_t first;
  std::int32_t last;
};
constexpr CodeRange kEffectCodes[] = {{3, 5}, {6, 8}, {9, 11}, {12, 15}, {16, 18}, {19, 21}, {22, 25}, {0, -1}};

}  // namespace

std::vector<ParamAssignment> preset_fx_mod_changes(fernhook::params::FxParams& fx,
                                                   const fernhook::effects::FxSettings& s,
                                                   const fernhook::params::ModMatrixParams& slots) {
  using fernhook::params::param_preview;
  std::vector<ParamAssignment> c;
  c.reserve(58 + 8 + 12);
  // Distortion, Chorus, Delay, Reverb, Flanger, Filter, EQ, Rotary.
  c.push_back(param_preview(fx.dist.drive, s.dist_drive));
  c.push_back(param_preview(fx.dist.tone, s.dist_tone));
  c.push_back(param_preview(fx.dist.mix, s.dist_mix));
  c.push_back(index_change(fx.dist.shape, s.dist_shape));
  c.push_back(param_preview(fx.dist.bias, s.dist_bias));
  c.push_back(param_preview(fx.dist.lcut, s.dist_lcut));
  c.push_back(param_preview(fx.dist.pres, s.dist_pres));
  c.push_back(param_preview(fx.dist.xover, s.dist_xover));
  c.push_back(param_preview(fx.dist.keep, s.dist_keep));
  c.push_back(param_preview(fx.chorus.rate, s.chorus_rate));
  c.push_back(param_preview(fx.chorus.depth, s.chorus_depth));
  c.push_back(param_preview(fx.chorus.delay, s.chorus_delay));
  c.push_back(param_preview(fx.chorus.mix, s.chorus_mix));
  c.push_back(index_change(fx.chorus.voices, s.chorus_voices));
  c.push_back(param_preview(fx.chorus.spread, s.chorus_spread));
  c.push_back(index_change(fx.chorus.shape, s.chorus_shape));
  c.push_back(param_preview(fx.chorus.phase, s.chorus_phase));
  c.push_back(param_preview(fx.chorus.tone, s.chorus_tone));
  c.push_back(param_preview(fx.chorus.drift, s.chorus_drift));
  c.push_back(param_preview(fx.delay.time, s.delay_time));
  c.push_back(param_preview(fx.delay.fb, s.delay_fb));
  c.push_back(param_preview(fx.delay.mix, s.delay_mix));
  c.push_back(index_change(fx.delay.type, s.delay_type));
  c.push_back(param_preview(fx.delay.lcut, s.delay_lcut));
  c.push_back(param_preview(fx.delay.hcut, s.delay_hcut));
  c.push_back(param_preview(fx.reverb.size, s.reverb_size));
  c.push_back(param_preview(fx.reverb.damp, s.reverb_damp));
  c.push_back(param_preview(fx.reverb.width, s.reverb_width));
  c.push_back(param_preview(fx.reverb.mix, s.reverb_mix));
  c.push_back(index_change(fx.reverb.type, s.reverb_type));
  c.push_back(param_preview(fx.flanger.rate, s.flanger_rate));
  c.push_back(param_preview(fx.flanger.depth, s.flanger_depth));
  c.push_back(param_preview(fx.flanger.delay, s.flanger_delay));
  c.push_back(param_preview(fx.flanger.fb, s.flanger_fb));
  c.push_back(param_preview(fx.flanger.mix, s.flanger_mix));
  c.push_back(index_change(fx.flanger.shape, s.flanger_shape));
  c.push_back(param_preview(fx.flanger.phase, s.flanger_phase));
  c.push_back(param_preview(fx.flanger.damp, s.flanger_damp));
  c.push_back(index_change(fx.filter.mode, s.filter_mode));
  c.push_back(param_preview(fx.filter.cutoff, s.filter_cutoff));
  c.push_back(param_preview(fx.filter.res, s.filter_res));
  c.push_back(param_preview(fx.filter.mix, s.filter_mix));
  c.push_back(param_preview(fx.eq.lcut, s.eq_lcut));
  c.push_back(param_preview(fx.eq.lfreq, s.eq_lfreq));
  c.push_back(param_preview(fx.eq.lgain, s.eq_lgain));
  c.push_back(param_preview(fx.eq.mfreq, s.eq_mfreq));
  c.push_back(param_preview(fx.eq.mgain, s.eq_mgain));
  c.push_back(param_preview(fx.eq.mq, s.eq_mq));
  c.push_back(param_preview(fx.eq.hfreq, s.eq_hfreq));
  c.push_back(param_preview(fx.eq.hgain, s.eq_hgain));
  c.push_back(param_preview(fx.eq.hcut, s.eq_hcut));
  c.push_back(param_preview(fx.eq.mix, s.eq_mix));
  c.push_back(index_change(fx.rotary.speed, s.rotary_speed));
  c.push_back(switch_change(fx.rotary.brake, s.rotary_brake != 0));
  c.push_back(param_preview(fx.rotary.dist, s.rotary_dist));
  c.push_back(param_preview(fx.rotary.spread, s.rotary_spread));
  c.push_back(param_preview(fx.rotary.bal, s.rotary_bal));
  c.push_back(param_preview(fx.rotary.mix, s.rotary_mix));

  // An effect is switched on when its Mix is above 0 or a working slot routes
  // to one of its parameters (the Rotary only by its Mix).
  const float mixes[] = {s.filter_mix, s.dist_mix, s.chorus_mix, s.flanger_mix,
                         s.delay_mix,  s.reverb_mix, s.eq_mix,   s.rotary_mix};
  for (std::uint8_t kind = 0; kind < fernhook::effects::kEffectCount; ++kind) {
    bool on = mixes[kind] > 0.0f;
    for (const fernhook::params::ModSlotParams& slot : slots.slots) {
      const float amount = slot.amt.value();
      const std::int32_t dst = slot.dst.value();
      if (!slot.byp.value() && std::isfinite(amount) && amount != 0.0f && dst >= kEffectCodes[kind].first &&
          dst <= kEffectCodes[kind].last) {
        on = true;
      }
    }
    c.push_back(switch_change(fx.on_switch(fernhook::effects::EffectKind(kind)), on));
  }

  const std::vector<ParamAssignment> defaults = fx.unpreset_values();
  c.insert(c.end(), defaults.begin(), defaults.end());
  return c;
}

std::vector<ParamAssignment> preset_param_changes(const PresetData& data, params::TolvanelParams& p,
                                                  FactoryPreset preset) {
  std::vector<ParamAssignment> c;
  c.push_back(index_change(p.model, data.organ_model));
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
  c.push_back(fernhook::params::param_preview(p.gain, framework::db_to_gain(data.level_db)));
  const std::vector<ParamAssignment> fx = preset_fx_mod_changes(p.fx, data.fx, p.mod_matrix);
  c.insert(c.end(), fx.begin(), fx.end());
  if (preset != fernhook::presets::kNoPreset) c.push_back(index_change(p.preset, preset));
  return c;
}

}  // namespace tolvanel
