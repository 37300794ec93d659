#include "src/render_output.h"

#include <cmath>

#include "fernhook/effects/tempo_sync.h"

namespace tolvanel::render {
namespace {

using fernhook::effects::FxSettings;
using fernhook::params::ModSource;

constexpr float kOutputTrim = 18.621f;  // about +25.4 dB

constexpr float FxSettings::* kTargetFields[fernhook::effects::kFxTargetCount] = {
    &FxSettings::filter_cutoff, &FxSettings::filter_res,    &FxSettings::filter_mix,   &FxSettings::dist_drive,
    &FxSettings::dist_tone,     &FxSettings::dist_mix,      &FxSettings::chorus_rate,  &FxSettings::chorus_depth,
    &FxSettings::chorus_mix,    &FxSettings::flanger_rate,  &FxSettings::flanger_depth, &FxSettings::flanger_fb,
    &FxSettings::flanger_mix,   &FxSettings::delay_time,    &FxSettings::delay_fb,     &FxSettings::delay_mix,
    &FxSettings::reverb_size,   &FxSettings::reverb_damp,   &FxSettings::reverb_mix,   &FxSettings::eq_lgain,
    &FxSettings::eq_mfreq,      &FxSettings::eq_mgain,      &FxSettings::eq_hgain,
};

float smooth_pedal(float s, float target, float coef) {
  const float next = s + coef * (target - s);
  if (!std::isfinite(next) || std::abs(next - target) < 1e-5f) return target;
  return next;
}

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

void update_mod_sources(ModState& state, const MidiInputState& midi, float pedal_coef) {
  state.pedal_smoothing[0] = smooth_pedal(state.pedal_smoothing[0], float(midi.pedal_down & 1), pedal_coef);
  state.pedal_smoothing[1] = smooth_pedal(state.pedal_smoothing[1], float(midi.pedal_latch & 1), pedal_coef);
  state.sources.values = {};
  state.sources[ModSource::ModWheel] = midi.mod_wheel;
  state.sources[ModSource::Pedal] = state.pedal_smoothing[0];
  state.sources[ModSource::PedalLatch] = state.pedal_smoothing[1];
}

FxSettings take_fx_settings(fernhook::params::FxParams& fx) {
  FxSettings s;
  s.dist_drive = fx.dist.drive.smoothed.next();
  s.dist_tone = fx.dist.tone.smoothed.next();
  s.dist_mix = fx.dist.mix.smoothed.next();
  s.dist_bias = fx.dist.bias.smoothed.next();
  s.dist_lcut = fx.dist.lcut.smoothed.next();
  s.dist_pres = fx.dist.pres.smoothed.next();
  s.dist_xover = fx.dist.xover.smoothed.next();
  s.dist_keep = fx.dist.keep.smoothed.next();
  s.chorus_rate = fx.chorus.rate.smoothed.next();
  s.chorus_depth = fx.chorus.depth.smoothed.next();
  s.chorus_delay = fx.chorus.delay.smoothed.next();
  s.chorus_mix = fx.chorus.mix.smoothed.next();
  s.chorus_spread = fx.chorus.spread.smoothed.next();
  s.chorus_phase = fx.chorus.phase.smoothed.next();
  s.chorus_tone = fx.chorus.tone.smoothed.next();
  s.chorus_drift = fx.chorus.drift.smoothed.next();
  s.delay_time = fx.delay.time.smoothed.next();
  s.delay_fb = fx.delay.fb.smoothed.next();
  s.delay_mix = fx.delay.mix.smoothed.next();
  s.delay_lcut = fx.delay.lcut.smoothed.next();
  s.delay_hcut = fx.delay.hcut.smoothed.next();
  s.reverb_size = fx.reverb.size.smoothed.next();
  s.reverb_damp = fx.reverb.damp.smoothed.next();
  s.reverb_width = fx.reverb.width.smoothed.next();
  s.reverb_mix = fx.reverb.mix.smoothed.next();
  s.flanger_rate = fx.flanger.rate.smoothed.next();
  s.flanger_depth = fx.flanger.depth.smoothed.next();
  s.flanger_delay = fx.flanger.delay.smoothed.next();
  s.flanger_fb = fx.flanger.fb.smoothed.next();
  s.flanger_mix = fx.flanger.mix.smoothed.next();
  s.flanger_phase = fx.flanger.phase.smoothed.next();
  s.flanger_damp = fx.flanger.damp.smoothed.next();
  s.filter_cutoff = fx.filter.cutoff.smoothed.next();
  s.filter_res = fx.filter.res.smoothed.next();
  s.filter_mix = fx.filter.mix.smoothed.next();
  s.eq_lcut = fx.eq.lcut.smoothed.next();
  s.eq_lfreq = fx.eq.lfreq.smoothed.next();
  s.eq_lgain = fx.eq.lgain.smoothed.next();
  s.eq_mfreq = fx.eq.mfreq.smoothed.next();
  s.eq_mgain = fx.eq.mgain.smoothed.next();
  s.eq_mq = fx.eq.mq.smoothed.next();
  s.eq_hfreq = fx.eq.hfreq.smoothed.next();
  s.eq_hgain = fx.eq.hgain.smoothed.next();
  s.eq_hcut = fx.eq.hcut.smoothed.next();
  s.eq_mix = fx.eq.mix.smoothed.next();
  s.rotary_dist = fx.rotary.dist.smoothed.next();
  s.rotary_spread = fx.rotary.spread.smoothed.next();
  s.rotary_bal = fx.rotary.bal.smoothed.next();
  s.rotary_mix = fx.rotary.mix.smoothed.next();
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

void apply_tempo_sync(FxSettings& s, const fernhook::params::FxParams& fx, float tempo) {
  if (const auto rate = fernhook::effects::sync_rate_hz(choice_byte(fx.chorus.sync), tempo)) s.chorus_rate = *rate;
  if (const auto rate = fernhook::effects::sync_rate_hz(choice_byte(fx.flanger.sync), tempo)) s.flanger_rate = *rate;
  if (const auto time = fx.delay.synced_time(tempo)) s.delay_time = *time;
}

void apply_mod_matrix(ModState& state, const std::array<float, 2>& amounts,
                      const fernhook::params::ModMatrixParams& matrix, const fernhook::params::FxParams& fx,
                      FxSettings& s) {
  using fernhook::params::kDestFirstKnob;
  using fernhook::params::kDestRotaryBrake;
  using fernhook::params::kDestRotarySpeed;
  // Only the destinations a slot reached last sample hold anything to clear.
  for (const std::int32_t code : state.touched) state.sums[std::size_t(code)] = 0.0f;
  state.touched = {};
  std::array<float, 2> contribution{};
  std::array<std::int32_t, 2> destination{};
  for (std::size_t i = 0; i < matrix.slots.size(); ++i) {
    const fernhook::params::ModSlotParams& slot = matrix.slots[i];
    const float amount = amounts[i];
    const std::int32_t dst = slot.dst.value();
    destination[i] = 0;
    if (slot.byp.value() || dst <= 0 || dst >= std::int32_t(fernhook::params::kModDestinationCount) ||
        !std::isfinite(amount) || amount == 0.0f) {
      continue;
    }
    const float p = source_value(state, slot.src.value(), slot.flip.value());
    const std::int32_t via = slot.via.value();
    const float v = via == fernhook::params::kNoVia ? 1.0f : source_value(state, via - 1, false);
    contribution[i] = p * v * amount;
    destination[i] = dst;
    state.touched[i] = dst;
    state.sums[std::size_t(dst)] += contribution[i];
  }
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
    for (std::size_t i = 0; i < 2; ++i) count += destination[i] == code && contribution[i] >= 0.5f ? 1 : 0;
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

fernhook::effects::Stereo output_gain(fernhook::effects::Stereo in, float gain) {
  const float g = gain * kOutputTrim;
  const auto limit = [](float x) {
    if (!std::isfinite(x)) return 0.0f;  // tested before the clamp: an infinity is no full-scale sample
    return x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x);
  };
  return {limit(in.left * g), limit(in.right * g)};
}

}  // namespace tolvanel::render
