#pragma once
// The plain record of every effect setting: the effects part of a factory preset,
// and the per-sample snapshot the effects read while processing.

#include <cstddef>
#include <cstdint>

#include "fernhook/effects/kinds.h"

namespace fernhook::effects {

// Float fields hold plain values in the unit of the parameter of the same name
// (without the "fx_" prefix). Choice fields hold the choice index. The record
// holds no On switches, Sync choices or pre-delay: the chain reads those from the
// parameters once per block.
struct FxSettings {
  float dist_drive = 1.0f;
  float dist_tone = 0.5f;
  float dist_mix = 0.0f;
  float dist_bias = 0.0f;
  float dist_lcut = 20.0f;
  float dist_pres = 0.0f;
  float dist_xover = 150.0f;
  float dist_keep = 0.0f;
  float chorus_rate = 0.6f;  // snapshot: the synced rate when Chorus Sync is on
  float chorus_depth = 4.0f;
  float chorus_delay = 12.0f;
  float chorus_mix = 0.0f;
  float chorus_spread = 1.0f;
  float chorus_phase = 90.0f;
  float chorus_tone = 20000.0f;  // 20000 means off
  float chorus_drift = 0.0f;
  float delay_time = 0.3f;  // snapshot: the synced time when Delay Sync is on
  float delay_fb = 0.35f;
  float delay_mix = 0.0f;
  float delay_lcut = 20.0f;
  float delay_hcut = 20000.0f;
  float reverb_size = 0.6f;
  float reverb_damp = 0.5f;
  float reverb_width = 0.8f;
  float reverb_mix = 0.1f;
  float flanger_rate = 0.25f;  // snapshot: the synced rate when Flanger Sync is on
  float flanger_depth = 2.0f;
  float flanger_delay = 3.0f;
  float flanger_fb = 0.5f;
  float flanger_mix = 0.0f;
  float flanger_phase = 180.0f;
  float flanger_damp = 20000.0f;
  float filter_cutoff = 2000.0f;
  float filter_res = 0.2f;
  float filter_mix = 0.0f;
  float eq_lcut = 20.0f;  // 20 means off
  float eq_lfreq = 120.0f;
  float eq_lgain = 0.0f;
  float eq_mfreq = 1000.0f;
  float eq_mgain = 0.0f;
  float eq_mq = 1.0f;
  float eq_hfreq = 6000.0f;
  float eq_hgain = 0.0f;
  float eq_hcut = 20000.0f;  // 20000 means off
  float eq_mix = 0.0f;
  float rotary_dist = 0.6f;
  float rotary_spread = 120.0f;
  float rotary_bal = 0.0f;
  float rotary_mix = 0.0f;
  std::uint8_t rotary_speed = std::uint8_t(RotarySpeed::Slow);
  std::uint8_t rotary_brake = 0;
  std::uint8_t chorus_voices = 2;
  std::uint8_t filter_mode = std::uint8_t(FilterMode::Lowpass);
  std::uint8_t delay_type = std::uint8_t(DelayType::Digital);
  std::uint8_t dist_shape = std::uint8_t(DistShape::Soft);
  std::uint8_t reverb_type = std::uint8_t(ReverbType::Room);
  std::uint8_t chorus_shape = std::uint8_t(LfoShape::Sine);
  std::uint8_t flanger_shape = std::uint8_t(LfoShape::Sine);
};

// The member initialisers above are the record of the "Init" factory preset.
inline constexpr FxSettings kInitFxSettings{};

// The entry points of an effect whose sample step and block step are built
// once per instruction set (fernhook/simd.h): one sample, and a run of n
// samples with one settings record.
template <class Effect>
struct EffectKernels {
  Stereo (*step)(Effect&, Stereo, const FxSettings&);
  void (*block)(Effect&, const float*, const float*, float*, float*, std::size_t, const FxSettings&);
};

}  // namespace fernhook::effects
