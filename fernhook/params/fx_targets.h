#pragma once
// The effect knobs that modulation reaches, one row each: the parameter, the
// slot destination that moves it, the destination's label, the settings field
// the knob fills and its effect. Every list that names these knobs (the
// destination choices, the editor's destination labels, the knob lists, the
// fields the matrix moves) is read from this table.
//
//   kFxTargetKnobs[destination_target(16)].field   // &FxSettings::delay_time, which Dst 16 moves

#include <array>
#include <cstdint>
#include <string_view>

#include "fernhook/effects/kinds.h"
#include "fernhook/effects/settings.h"

namespace fernhook::params {

using effects::EffectKind;
using effects::FxSettings;
using effects::FxTarget;

// A slot's target: 0 none, 1 Rotary Speed, 2 Rotary Brake, 3..25 the
// modulatable effect knobs (FxTarget + 3).
using ModDestination = std::uint8_t;
inline constexpr std::size_t kModDestinationCount = 26;
inline constexpr ModDestination kDestNone = 0;
inline constexpr ModDestination kDestRotarySpeed = 1;
inline constexpr ModDestination kDestRotaryBrake = 2;
inline constexpr ModDestination kDestFirstKnob = 3;

struct FxTargetKnob {
  std::string_view param_id;        // "fx_filter_res"
  std::string_view destination_id;  // the Dst choice id, "fx_filter_resonance"
  std::string_view label;           // the destination as the editor names it, "Filter Resonance"
  float FxSettings::* field;
  EffectKind effect;
  FxTarget target;
};

inline constexpr std::array<FxTargetKnob, effects::kFxTargetCount> kFxTargetKnobs{{
    {"fx_filter_cutoff", "fx_filter_cutoff",    "Filter Cutoff",    &FxSettings::filter_cutoff, EffectKind::Filter,     0},
    {"fx_filter_res",    "fx_filter_resonance", "Filter Resonance", &FxSettings::filter_res,    EffectKind::Filter,     1},
    {"fx_filter_mix",    "fx_filter_mix",       "Filter Mix",       &FxSettings::filter_mix,    EffectKind::Filter,     2},
    {"fx_dist_drive",    "fx_dist_drive",       "Dist Drive",       &FxSettings::dist_drive,    EffectKind::Distortion, 3},
    {"fx_dist_tone",     "fx_dist_tone",        "Dist Tone",        &FxSettings::dist_tone,     EffectKind::Distortion, 4},
    {"fx_dist_mix",      "fx_dist_mix",         "Dist Mix",         &FxSettings::dist_mix,      EffectKind::Distortion, 5},
    {"fx_chorus_rate",   "fx_chorus_rate",      "Chorus Rate",      &FxSettings::chorus_rate,   EffectKind::Chorus,     6},
    {"fx_chorus_depth",  "fx_chorus_depth",     "Chorus Depth",     &FxSettings::chorus_depth,  EffectKind::Chorus,     7},
    {"fx_chorus_mix",    "fx_chorus_mix",       "Chorus Mix",       &FxSettings::chorus_mix,    EffectKind::Chorus,     8},
    {"fx_flanger_rate",  "fx_flanger_rate",     "Flanger Rate",     &FxSettings::flanger_rate,  EffectKind::Flanger,    9},
    {"fx_flanger_depth", "fx_flanger_depth",    "Flanger Depth",    &FxSettings::flanger_depth, EffectKind::Flanger,    10},
    {"fx_flanger_fb",    "fx_flanger_feedback", "Flanger Feedback", &FxSettings::flanger_fb,    EffectKind::Flanger,    11},
    {"fx_flanger_mix",   "fx_flanger_mix",      "Flanger Mix",      &FxSettings::flanger_mix,   EffectKind::Flanger,    12},
    {"fx_delay_time",    "fx_delay_time",       "Delay Time",       &FxSettings::delay_time,    EffectKind::Delay,      13},
    {"fx_delay_fb",      "fx_delay_feedback",   "Delay Feedback",   &FxSettings::delay_fb,      EffectKind::Delay,      14},
    {"fx_delay_mix",     "fx_delay_mix",        "Delay Mix",        &FxSettings::delay_mix,     EffectKind::Delay,      15},
    {"fx_reverb_size",   "fx_reverb_size",      "Reverb Size",      &FxSettings::reverb_size,   EffectKind::Reverb,     16},
    {"fx_reverb_damp",   "fx_reverb_damp",      "Reverb Damp",      &FxSettings::reverb_damp,   EffectKind::Reverb,     17},
    {"fx_reverb_mix",    "fx_reverb_mix",       "Reverb Mix",       &FxSettings::reverb_mix,    EffectKind::Reverb,     18},
    {"fx_eq_lgain",      "fx_eq_low_gain",      "EQ Low Gain",      &FxSettings::eq_lgain,      EffectKind::Eq,         19},
    {"fx_eq_mfreq",      "fx_eq_mid_freq",      "EQ Mid Freq",      &FxSettings::eq_mfreq,      EffectKind::Eq,         20},
    {"fx_eq_mgain",      "fx_eq_mid_gain",      "EQ Mid Gain",      &FxSettings::eq_mgain,      EffectKind::Eq,         21},
    {"fx_eq_hgain",      "fx_eq_high_gain",     "EQ High Gain",     &FxSettings::eq_hgain,      EffectKind::Eq,         22},
}};

// Each row stands at the index of its target.
constexpr bool rows_in_target_order() {
  for (std::size_t t = 0; t < kFxTargetKnobs.size(); ++t) {
    if (kFxTargetKnobs[t].target != t) return false;
  }
  return true;
}
static_assert(rows_in_target_order());
static_assert(kDestFirstKnob + effects::kFxTargetCount == kModDestinationCount);

// The destination code of a knob target: target + 3 for 0..22, else 0 (none).
constexpr ModDestination knob_destination(effects::FxTarget target) {
  return target < effects::kFxTargetCount ? ModDestination(target + kDestFirstKnob) : kDestNone;
}

// The knob target of a destination code: code - 3 for 3..25, else kNoTarget.
constexpr effects::FxTarget destination_target(std::int32_t code) {
  return code >= kDestFirstKnob && code < std::int32_t(kModDestinationCount) ? effects::FxTarget(code - kDestFirstKnob)
                                                                            : effects::kNoTarget;
}

}  // namespace fernhook::params
