#include "src/render_output.h"

#include <cmath>
#include <cstddef>

#include "fernhook/effects/tempo_sync.h"

namespace tolvanel::render {
namespace {

using fernhook::effects::FxSettings;
using fernhook::params::ModSource;

constexpr float FxSettings::* kTargetFields[fernhook::effects::kFxTargetCount] = {
    &FxSettings::filter_cutoff, &FxSettings::filter_res,    &FxSettings::filter_mix,   &FxSettings::dist_drive,
    &FxSettings::dist_tone,     &FxSettings::dist_mix,      &FxSettings::chorus_rate,  &FxSettings::chorus_depth,
    &FxSettings::chorus_mix,    &FxSettings::flanger_rate,  &FxSettings::flanger_depth, &FxSettings::flanger_fb,
    &FxSettings::flanger_mix,   &FxSettings::delay_time,    &FxSettings::delay_fb,     &FxSettings::delay_mix,
    &FxSettings::reverb_size,   &FxSettings::reverb_damp,   &FxSettings::reverb_mix,   &FxSettings::eq_lgain,
    &FxSettings::eq_mfreq,      &FxSettings::eq_mgain,      &FxSettings::eq_hgain,
};

std::uint8_t choice_byte(const framework::IntParam& param) {
  const std::int32_t v = param.value();
  return v < 0 ? 0 : (v > 255 ? 255 : std::uint8_t(v));
}

// The value a slot reads from its source, and its flipped form.
float source_value(const ModState& state, std::int32_t source, bool flip) {
  if (source < 0 || source >= std::int32_t(fernhook::params::kModSourceCount)) return 0.0f;
  const float p = state.sources.values[std::size_t(source)];
  if (!flip) return p;
  return fernhook::params::is_bipolar(ModSource(source)) ? (p + 1.0f) * 0.5f : 2.0f * p - 1.0f;
}

}  // namespace

float FxSettings::* target_field(fernhook::effects::FxTarget target) { return kTargetFields[target]; }

namespace {

// Every smoothed effect knob with the settings field it fills, in one list for
// the per-sample read and for the test of whether any of them moves.
template <class Fx, class F>
void for_each_smoothed_setting(Fx& fx, F&& f) {
  f(fx.dist.drive, &FxSettings::dist_drive);
  f(fx.dist.tone, &FxSettings::dist_tone);
  f(fx.dist.mix, &FxSettings::dist_mix);
  f(fx.dist.bias, &FxSettings::dist_bias);
  f(fx.dist.lcut, &FxSettings::dist_lcut);
  f(fx.dist.pres, &FxSettings::dist_pres);
  f(fx.dist.xover, &FxSettings::dist_xover);
  f(fx.dist.keep, &FxSettings::dist_keep);
  f(fx.chorus.rate, &FxSettings::chorus_rate);
  f(fx.chorus.depth, &FxSettings::chorus_depth);
  f(fx.chorus.delay, &FxSettings::chorus_delay);
  f(fx.chorus.mix, &FxSettings::chorus_mix);
  f(fx.chorus.spread, &FxSettings::chorus_spread);
  f(fx.chorus.phase, &FxSettings::chorus_phase);
  f(fx.chorus.tone, &FxSettings::chorus_tone);
  f(fx.chorus.drift, &FxSettings::chorus_drift);
  f(fx.delay.time, &FxSettings::delay_time);
  f(fx.delay.fb, &FxSettings::delay_fb);
  f(fx.delay.mix, &FxSettings::delay_mix);
  f(fx.delay.lcut, &FxSettings::delay_lcut);
  f(fx.delay.hcut, &FxSettings::delay_hcut);
  f(fx.reverb.size, &FxSettings::reverb_size);
  f(fx.reverb.damp, &FxSettings::reverb_damp);
  f(fx.reverb.width, &FxSettings::reverb_width);
  f(fx.reverb.mix, &FxSettings::reverb_mix);
  f(fx.flanger.rate, &FxSettings::flanger_rate);
  f(fx.flanger.depth, &FxSettings::flanger_depth);
  f(fx.flanger.delay, &FxSettings::flanger_delay);
  f(fx.flanger.fb, &FxSettings::flanger_fb);
  f(fx.flanger.mix, &FxSettings::flanger_mix);
  f(fx.flanger.phase, &FxSettings::flanger_phase);
  f(fx.flanger.damp, &FxSettings::flanger_damp);
  f(fx.filter.cutoff, &FxSettings::filter_cutoff);
  f(fx.filter.res, &FxSettings::filter_res);
  f(fx.filter.mix, &FxSettings::filter_mix);
  f(fx.eq.lcut, &FxSettings::eq_lcut);
  f(fx.eq.lfreq, &FxSettings::eq_lfreq);
  f(fx.eq.lgain, &FxSettings::eq_lgain);
  f(fx.eq.mfreq, &FxSettings::eq_mfreq);
  f(fx.eq.mgain, &FxSettings::eq_mgain);
  f(fx.eq.mq, &FxSettings::eq_mq);
  f(fx.eq.hfreq, &FxSettings::eq_hfreq);
  f(fx.eq.hgain, &FxSettings::eq_hgain);
  f(fx.eq.hcut, &FxSettings::eq_hcut);
  f(fx.eq.mix, &FxSettings::eq_mix);
  f(fx.rotary.dist, &FxSettings::rotary_dist);
  f(fx.rotary.spread, &FxSettings::rotary_spread);
  f(fx.rotary.bal, &FxSettings::rotary_bal);
  f(fx.rotary.mix, &FxSettings::rotary_mix);
}

// The settings' choices and switches, as they stand.
FxSettings take_choices(const fernhook::params::FxParams& fx) {
  FxSettings s;
  s.rotary_speed = choice_byte(fx.rotary.speed);
  s.rotary_brake = fx.rotary.brake.value() ? 1 : 0;
  s.chorus_voices = choice_byte(fx.chorus.voices);
  s.filter_mode = choice_byte(fx.filter.mode);
  s.delay_type = choice_byte(fx.delay.type);
  s.dist_shape = choice_byte(fx.dist.shape);
  s.reverb_type = choice_byte(fx.reverb.type);
  s.chorus_shape = choice_byte(fx.chorus.shape);
  s.flanger_shape = choice_byte(fx.flanger.shape);
  return s;
}

}  // namespace

void prepare_chain(fernhook::effects::FxChain& chain, const fernhook::params::FxParams& fx) {
  using fernhook::effects::kEffectCount;
  std::array<std::int32_t, kEffectCount> slots{};
  for (std::size_t i = 0; i < kEffectCount; ++i) slots[i] = fx.slots[i].kind.value();
  chain.prepare_block(slots, fx.enabled_flags(fernhook::effects::kIdentityFxOrder), fx.reverb.pre.value());
}

FxSettings take_fx_settings(fernhook::params::FxParams& fx) {
  FxSettings s = take_choices(fx);
  for_each_smoothed_setting(fx, [&s](framework::FloatParam& param, float FxSettings::* field) {
    s.*field = param.smoothed.next();
  });
  return s;
}

// Each smoothed knob fills one of the record's float fields, which come first.
static_assert(offsetof(FxSettings, rotary_speed) == FxGlides::kCapacity * sizeof(float),
              "a glide list holds every smoothed effect knob");

FxSettings take_fx_block(fernhook::params::FxParams& fx, FxGlides& glides) {
  FxSettings s = take_choices(fx);
  glides.count = 0;
  for_each_smoothed_setting(fx, [&s, &glides](framework::FloatParam& param, float FxSettings::* field) {
    if (param.smoothed.is_smoothing()) {
      glides.smoothers[glides.count] = &param.smoothed;
      glides.fields[glides.count] = field;
      ++glides.count;
    } else {
      s.*field = param.smoothed.next();
    }
  });
  return s;
}

bool mod_matrix_quiet(const fernhook::params::ModMatrixParams& matrix) {
  for (const fernhook::params::ModSlotParams& slot : matrix.slots) {
    const std::int32_t dst = slot.dst.value();
    if (slot.byp.value() || dst <= 0 || dst >= std::int32_t(fernhook::params::kModDestinationCount)) continue;
    if (slot.amt.smoothed.is_smoothing() || slot.amt.smoothed.target() != 0.0f) return false;
  }
  return true;
}

void clear_mod_sums(ModState& state) {
  for (const std::int32_t code : state.touched) state.sums[std::size_t(code)] = 0.0f;
  state.touched = {};
}

TempoSync TempoSync::from_params(const fernhook::params::FxParams& fx, float tempo) {
  TempoSync sync;
  sync.chorus_rate = fernhook::effects::sync_rate_hz(choice_byte(fx.chorus.sync), tempo);
  sync.flanger_rate = fernhook::effects::sync_rate_hz(choice_byte(fx.flanger.sync), tempo);
  sync.delay_time = fx.delay.synced_time(tempo);
  return sync;
}

void apply_tempo_sync(FxSettings& s, const fernhook::params::FxParams& fx, float tempo) {
  TempoSync::from_params(fx, tempo).apply(s);
}

ModRouting ModRouting::from_params(const fernhook::params::ModMatrixParams& matrix) {
  ModRouting routing;
  for (std::size_t i = 0; i < matrix.slots.size(); ++i) {
    const fernhook::params::ModSlotParams& slot = matrix.slots[i];
    const std::int32_t dst = slot.dst.value();
    if (slot.byp.value() || dst <= 0 || dst >= std::int32_t(fernhook::params::kModDestinationCount)) continue;
    routing.slots[i] = {dst, slot.src.value(), slot.via.value(), slot.flip.value()};
  }
  return routing;
}

ModPush mod_sums(ModState& state, const std::array<float, 2>& amounts, const ModRouting& routing) {
  // Only the destinations a slot reached last sample hold anything to clear.
  clear_mod_sums(state);
  ModPush push;
  for (std::size_t i = 0; i < routing.slots.size(); ++i) {
    const ModRouting::Slot& slot = routing.slots[i];
    const float amount = amounts[i];
    if (slot.dst == 0 || !std::isfinite(amount) || amount == 0.0f) continue;
    const float p = source_value(state, slot.src, slot.flip);
    const float v = slot.via == fernhook::params::kNoVia ? 1.0f : source_value(state, slot.via - 1, false);
    push.contribution[i] = p * v * amount;
    push.destination[i] = slot.dst;
    state.touched[i] = slot.dst;
    state.sums[std::size_t(slot.dst)] += push.contribution[i];
  }
  return push;
}

std::uint32_t effects_reached(const ModRouting& routing) {
  using fernhook::effects::EffectKind;
  using fernhook::effects::FxChain;
  std::uint32_t effects = 0;
  for (const ModRouting::Slot& slot : routing.slots) {
    const std::int32_t knob = slot.dst - std::int32_t(fernhook::params::kDestFirstKnob);
    if (slot.dst == fernhook::params::kDestRotarySpeed || slot.dst == fernhook::params::kDestRotaryBrake) {
      effects |= 1u << static_cast<unsigned>(EffectKind::Rotary);
    } else if (knob >= 0 && knob < std::int32_t(fernhook::effects::kFxTargetCount)) {
      effects |= FxChain::knob_effect(kTargetFields[std::size_t(knob)]);
    } else if (slot.dst != fernhook::params::kDestNone) {
      effects = (1u << fernhook::effects::kEffectCount) - 1u;
    }
  }
  return effects;
}

void apply_mod_push(const ModState& state, const ModPush& push, const fernhook::params::FxParams& fx,
                    FxSettings& s) {
  using fernhook::params::kDestFirstKnob;
  using fernhook::params::kDestRotaryBrake;
  using fernhook::params::kDestRotarySpeed;
  const std::array<std::int32_t, 2>& destination = push.destination;
  if (destination[0] == 0 && destination[1] == 0) return;  // nothing routed this sample

  // The knob destinations the slots reached, each once (the sum holds both slots).
  for (std::size_t i = 0; i < destination.size(); ++i) {
    const std::int32_t code = destination[i];
    if (code < std::int32_t(kDestFirstKnob) || (i == 1 && code == destination[0])) continue;
    const float offset = state.sums[std::size_t(code)];
    if (offset == 0.0f) continue;
    const auto target = fernhook::effects::FxTarget(code - std::int32_t(kDestFirstKnob));
    float& field = s.*kTargetFields[target];
    field = fernhook::params::apply_modulation(fx, target, field, offset);
  }

  // The two switch destinations: each slot that pushes one by at least 0.5 flips it.
  const auto flips = [&](std::int32_t code) {
    int count = 0;
    for (std::size_t i = 0; i < 2; ++i) count += destination[i] == code && push.contribution[i] >= 0.5f ? 1 : 0;
    return (count & 1) != 0;
  };
  if (flips(kDestRotarySpeed)) {
    using fernhook::effects::RotarySpeed;
    if (s.rotary_speed == std::uint8_t(RotarySpeed::Slow)) {
      s.rotary_speed = std::uint8_t(RotarySpeed::Fast);
    } else if (s.rotary_speed == std::uint8_t(RotarySpeed::Fast)) {
      s.rotary_speed = std::uint8_t(RotarySpeed::Slow);
    }
  }
  if (flips(kDestRotaryBrake)) s.rotary_brake = s.rotary_brake != 0 ? 0 : 1;
}

void apply_mod_matrix(ModState& state, const std::array<float, 2>& amounts,
                      const fernhook::params::ModMatrixParams& matrix, const fernhook::params::FxParams& fx,
                      FxSettings& s) {
  apply_mod_push(state, mod_sums(state, amounts, ModRouting::from_params(matrix)), fx, s);
}

}  // namespace tolvanel::render
