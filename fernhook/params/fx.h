#pragma once
// The effects rack's host parameters: one group per effect, the XY-pad axes of
// each effect, and the hidden chain-order slots.

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/settings.h"
#include "fernhook/params/fx_targets.h"
#include "framework/params/float_param.h"
#include "framework/params/int_param.h"

namespace fernhook::params {

using framework::BoolParam;
using framework::EnumParam;
using framework::FloatParam;
using framework::IntParam;

struct FilterParams {
  BoolParam on;
  EnumParam mode;
  FloatParam cutoff;
  FloatParam res;
  FloatParam mix;

  explicit FilterParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

struct DistortionParams {
  BoolParam on;
  FloatParam drive;
  FloatParam tone;
  FloatParam mix;
  EnumParam shape;
  FloatParam bias;
  FloatParam lcut;
  FloatParam pres;
  FloatParam xover;
  FloatParam keep;

  explicit DistortionParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

struct ChorusParams {
  BoolParam on;
  FloatParam rate;
  EnumParam sync;
  FloatParam depth;
  FloatParam delay;
  FloatParam mix;
  IntParam voices;
  FloatParam spread;
  EnumParam shape;
  FloatParam phase;
  FloatParam tone;
  FloatParam drift;

  explicit ChorusParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

struct FlangerParams {
  BoolParam on;
  FloatParam rate;
  EnumParam sync;
  FloatParam depth;
  FloatParam delay;
  FloatParam fb;
  FloatParam mix;
  EnumParam shape;
  FloatParam phase;
  FloatParam damp;

  explicit FlangerParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

struct DelayParams {
  BoolParam on;
  EnumParam type;
  EnumParam sync;
  FloatParam time;
  FloatParam fb;
  FloatParam lcut;
  FloatParam hcut;
  FloatParam mix;

  explicit DelayParams(const effects::FxSettings& s);
  framework::ParamMap param_map();

  // The delay time in seconds for the current Delay Sync division at `bpm`,
  // clamped to the Delay Time range; nothing when Sync is off.
  std::optional<float> synced_time(float bpm) const;
};

struct ReverbParams {
  BoolParam on;
  EnumParam type;
  FloatParam size;
  FloatParam damp;
  FloatParam width;
  FloatParam mix;
  FloatParam pre;

  explicit ReverbParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

struct EqParams {
  BoolParam on;
  FloatParam lcut;
  FloatParam lfreq;
  FloatParam lgain;
  FloatParam mfreq;
  FloatParam mgain;
  FloatParam mq;
  FloatParam hfreq;
  FloatParam hgain;
  FloatParam hcut;
  FloatParam mix;

  explicit EqParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

struct RotaryParams {
  BoolParam on;
  EnumParam speed;
  BoolParam brake;
  FloatParam dist;
  FloatParam spread;
  FloatParam bal;
  FloatParam mix;

  explicit RotaryParams(const effects::FxSettings& s);
  framework::ParamMap param_map();
};

// One chain-order slot: 1..8 name an effect (kind + 1), anything else none.
struct FxSlotParams {
  IntParam kind;
  FxSlotParams(std::size_t number, std::int32_t default_value);
};

// The two knob indices an effect's XY pad moves.
struct FxPadParams {
  IntParam x;
  IntParam y;
  FxPadParams();
};

// One knob of an effect panel. The panels only read the parameter; edits reach
// it through the editor's parameter messages.
struct FxKnob {
  const char* label;
  const FloatParam* param;
  effects::FxTarget target;  // kNoTarget when modulation cannot reach it
};

class FxParams {
 public:
  FxParams(const effects::FxSettings& defaults, effects::FxOrder default_order);
  FxParams(const FxParams&) = delete;
  FxParams& operator=(const FxParams&) = delete;

  FilterParams filter;
  DistortionParams dist;
  ChorusParams chorus;
  FlangerParams flanger;
  DelayParams delay;
  ReverbParams reverb;
  EqParams eq;
  RotaryParams rotary;
  std::array<FxSlotParams, 8> slots;
  std::array<FxPadParams, 8> pads;

  // The knob list of an effect, in panel order.
  std::vector<FxKnob> knobs(effects::EffectKind kind) const;
  // The two knob indices (into knobs(kind)) the effect's XY pad moves, each
  // clamped into the list; never equal.
  std::pair<std::size_t, std::size_t> pad_axes(effects::EffectKind kind) const;

  // The chain order in force, from the eight slots.
  effects::FxOrder order() const;
  // Byte j is 1 when the effect at position j of `order` is switched on.
  std::array<std::uint8_t, 8> enabled_flags(effects::FxOrder order) const;
  // The On switch of an effect.
  const BoolParam& on_switch(effects::EffectKind kind) const;
  BoolParam& on_switch(effects::EffectKind kind) {
    return const_cast<BoolParam&>(static_cast<const FxParams&>(*this).on_switch(kind));
  }

  // The slot values that store `order` (at most eight kinds, position 0 first).
  std::vector<framework::ParamAssignment> order_slot_changes(std::span<const effects::EffectKind> order);
  // The defaults of what presets do not carry: the slots, the three Syncs and the pre-delay.
  std::vector<framework::ParamAssignment> unpreset_values();

  // The parameter a modulation target acts on.
  const FloatParam& target_param(effects::FxTarget target) const { return *targets_[target]; }
  // The modulation target of a knob; kNoTarget when modulation cannot reach it.
  effects::FxTarget knob_target(const FloatParam& knob) const;

  framework::ParamMap param_map();
  framework::FieldMap serialize_fields() const { return {}; }
  void deserialize_fields(const framework::FieldMap& fields) const;

 private:
  std::array<FloatParam*, effects::kFxTargetCount> targets_{};
};

// Every field of the settings record with the parameter that fills it, group
// by group as a preset's effects record lists them: Distortion, Chorus, Delay,
// Reverb, Flanger, Filter, EQ, Rotary. `f` is called as f(param, field) with a
// knob (FloatParam) and its float field, a choice or the Chorus Voices
// (IntParam) and its index byte, or the Rotary Brake (BoolParam) and its
// 0-or-1 byte. The Reverb Pre-delay fills no field and is not listed. `Fx` is
// FxParams, const or not.
template <class Fx, class F>
void for_each_setting(Fx& fx, F&& f) {
  using S = effects::FxSettings;
  f(fx.dist.drive, &S::dist_drive);
  f(fx.dist.tone, &S::dist_tone);
  f(fx.dist.mix, &S::dist_mix);
  f(fx.dist.shape, &S::dist_shape);
  f(fx.dist.bias, &S::dist_bias);
  f(fx.dist.lcut, &S::dist_lcut);
  f(fx.dist.pres, &S::dist_pres);
  f(fx.dist.xover, &S::dist_xover);
  f(fx.dist.keep, &S::dist_keep);
  f(fx.chorus.rate, &S::chorus_rate);
  f(fx.chorus.depth, &S::chorus_depth);
  f(fx.chorus.delay, &S::chorus_delay);
  f(fx.chorus.mix, &S::chorus_mix);
  f(fx.chorus.voices, &S::chorus_voices);
  f(fx.chorus.spread, &S::chorus_spread);
  f(fx.chorus.shape, &S::chorus_shape);
  f(fx.chorus.phase, &S::chorus_phase);
  f(fx.chorus.tone, &S::chorus_tone);
  f(fx.chorus.drift, &S::chorus_drift);
  f(fx.delay.time, &S::delay_time);
  f(fx.delay.fb, &S::delay_fb);
  f(fx.delay.mix, &S::delay_mix);
  f(fx.delay.type, &S::delay_type);
  f(fx.delay.lcut, &S::delay_lcut);
  f(fx.delay.hcut, &S::delay_hcut);
  f(fx.reverb.size, &S::reverb_size);
  f(fx.reverb.damp, &S::reverb_damp);
  f(fx.reverb.width, &S::reverb_width);
  f(fx.reverb.mix, &S::reverb_mix);
  f(fx.reverb.type, &S::reverb_type);
  f(fx.flanger.rate, &S::flanger_rate);
  f(fx.flanger.depth, &S::flanger_depth);
  f(fx.flanger.delay, &S::flanger_delay);
  f(fx.flanger.fb, &S::flanger_fb);
  f(fx.flanger.mix, &S::flanger_mix);
  f(fx.flanger.shape, &S::flanger_shape);
  f(fx.flanger.phase, &S::flanger_phase);
  f(fx.flanger.damp, &S::flanger_damp);
  f(fx.filter.mode, &S::filter_mode);
  f(fx.filter.cutoff, &S::filter_cutoff);
  f(fx.filter.res, &S::filter_res);
  f(fx.filter.mix, &S::filter_mix);
  f(fx.eq.lcut, &S::eq_lcut);
  f(fx.eq.lfreq, &S::eq_lfreq);
  f(fx.eq.lgain, &S::eq_lgain);
  f(fx.eq.mfreq, &S::eq_mfreq);
  f(fx.eq.mgain, &S::eq_mgain);
  f(fx.eq.mq, &S::eq_mq);
  f(fx.eq.hfreq, &S::eq_hfreq);
  f(fx.eq.hgain, &S::eq_hgain);
  f(fx.eq.hcut, &S::eq_hcut);
  f(fx.eq.mix, &S::eq_mix);
  f(fx.rotary.speed, &S::rotary_speed);
  f(fx.rotary.brake, &S::rotary_brake);
  f(fx.rotary.dist, &S::rotary_dist);
  f(fx.rotary.spread, &S::rotary_spread);
  f(fx.rotary.bal, &S::rotary_bal);
  f(fx.rotary.mix, &S::rotary_mix);
}

// The assignment that would set a float parameter to the plain value `plain`.
framework::ParamAssignment param_preview(FloatParam& param, float plain);

// The modulated plain value of target `target`: `value` moved by `offset` in
// the parameter's normalized units. Pure; safe on the audio thread.
float apply_modulation(const FxParams& params, effects::FxTarget target, float value, float offset);

// Text conversions of the cut parameters: "Off" at the off end of the range.
framework::ValueToString cut_value_to_text(float off_value, float range_min);
// Text input takes "Off", and a number naming the off value itself (the text
// of the values just beside it) as a value just inside the range's On side.
framework::StringToValue cut_text_to_value(float off_value, float range_min);
// Reverb pre-delay: seconds shown and entered as milliseconds.
framework::ValueToString seconds_to_ms_text();
framework::StringToValue ms_text_to_seconds();

}  // namespace fernhook::params
