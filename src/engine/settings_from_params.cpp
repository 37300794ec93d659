// The engine settings of one sample, read from the parameter block. Only current
// plain values are read; nothing is clamped here, the voicings do that where they
// use a value.

#include "src/engine/organ_settings.h"
#include "src/params/tolvanel_params.h"

namespace tolvanel::engine {
namespace {

bool compact_selected(const params::TolvanelParams& p) { return p.model.value() == 1; }

}  // namespace

OrganSettings OrganSettings::from_params(const params::TolvanelParams& p, float knee_lever) {
  OrganSettings out;
  if (compact_selected(p)) {
    CompactSettings c;
    c.knee_lever = knee_lever;
    c.round_scale = p.c_round.value();
    c.sharp_shift = p.c_sharp_shift.value();
    c.booster_sharpness = p.c_mtb_sharp.value();
    const std::int32_t bass = p.bass_level.value();
    c.bass_choice = (bass == 1 || bass == 2) ? static_cast<std::uint8_t>(bass) : 0;
    for (std::size_t i = 0; i < c.tabs.size(); ++i) c.tabs[i] = p.tabs[i].value();
    c.booster_16 = p.boosters[0].value();
    c.booster_8 = p.boosters[1].value();
    c.booster_4 = p.boosters[2].value();
    c.all_booster = p.boosters[3].value();
    c.mtb_on = p.boosters[4].value();
    out.model = c;
  } else {
    ContinentalSettings c;
    for (std::size_t i = 0; i < c.sliders.size(); ++i) c.sliders[i] = p.sliders[i].value();
    c.flute_corner_hz = p.flute_hz.value();
    c.tilt = p.reed_tilt.value();
    c.low_cut_hz = p.low_cut.value();
    out.model = c;
  }
  return out;
}

ToneSettings tone_settings_from_params(const params::TolvanelParams& p) {
  ToneSettings t;
  t.tuning_hz = p.tuning.value();
  t.duty_spread = 0.0f;
  if (compact_selected(p)) {
    t.pulse_width = p.c_pulse.value();
    t.edge_ratio = 0.0f;  // the Compact has no per-tone filter
  } else {
    t.pulse_width = p.pulse.value();
    t.edge_ratio = p.oct_tone.value();
  }
  return t;
}

VibratoSettings vibrato_settings_from_params(const params::TolvanelParams& p) {
  VibratoSettings v;
  v.on = p.vib_on.value();
  if (compact_selected(p)) {
    // The Compact's vibrato has two switches instead of knobs.
    v.rate_hz = p.vib_fast.value() ? 5.9f : 4.9f;
    v.depth_cents = p.vib_heavy.value() ? 17.6f : 8.8f;
  } else {
    v.rate_hz = p.vib_rate.value();
    v.depth_cents = p.vib_depth.value();
  }
  return v;
}

EngineSettings EngineSettings::from_params(const params::TolvanelParams& p, float knee_lever) {
  EngineSettings s;
  s.tone = tone_settings_from_params(p);
  s.organ = OrganSettings::from_params(p, knee_lever);
  s.vibrato = vibrato_settings_from_params(p);
  return s;
}

}  // namespace tolvanel::engine
