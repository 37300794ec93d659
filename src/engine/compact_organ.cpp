#include "src/engine/compact_organ.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/numeric.h"
#include "src/engine/key_count_sag.h"
#include "src/engine/smooth_toward.h"

namespace tolvanel::engine {
namespace {

using fernhook::effects::clamp_or;
using fernhook::effects::finite_or;
using fernhook::effects::one_pole_coef;
using fernhook::effects::running_rate;
using fernhook::effects::time_constant_coef;

// Upper key u: 16' (note u + 36), 8' (u + 48), 4' (u + 60); bus 4 x footage +
// section, with the sections keys 0-11, 12-23, 24-35 and 36-48.
ContactWiring upper_wiring(unsigned key, unsigned j) {
  const auto u = static_cast<std::int32_t>(key);
  const auto section = static_cast<std::uint8_t>(std::min(key / 12, 3u));
  ContactWiring w;
  w.taps[0] = {u + 36 + 12 * static_cast<std::int32_t>(j),
               static_cast<std::uint8_t>(4 * j + section)};
  w.count = 1;
  return w;
}

// Bass key j: note j + 36 on the one bass bus.
ContactWiring bass_wiring(unsigned key, unsigned) {
  ContactWiring w;
  w.taps[0] = {static_cast<std::int32_t>(key) + 36, 0};
  w.count = 1;
  return w;
}

constexpr std::array<float, CompactOrgan::kRoundCircuits> kRoundBaseCapacitance = {
    33e-9f, 15e-9f, 6.8e-9f, 3.9e-9f, 1.8e-9f, 1.0e-9f};

float flag(bool b) { return b ? 1.0f : 0.0f; }

// A setting held to lo..hi, or `fallback` when it is not finite.
float limited(float x, float lo, float hi, float fallback) { return clamp_or(finite_or(x, fallback), lo, hi, fallback); }

}  // namespace

void wire_round_circuit(RcNetwork<3>& n, std::size_t circuit, float scale) {
  const float c = std::clamp(scale, 0.25f, 4.0f) * kRoundBaseCapacitance[std::min<std::size_t>(circuit, 5)];
  if (std::isfinite(c)) n.c.fill(std::max(static_cast<double>(c), 1e-15));
  n.r_series = {33e3, 15e3, 33e3};
  n.r_source = 47e3;
  n.r_load = 15e3;
  n.prewarp_hz = 0.0;
}

float formant_q(float q) { return limited(q, 0.5f, 10.0f, 1.0f); }

float formant_damping(float q) { return 2.0f * (1.0f - std::clamp(1.0f - 0.5f / q, 0.0f, 0.99f)); }

float formant_centre_hz(float shift, float centre_hz) {
  if (!(std::isfinite(shift) && std::isfinite(centre_hz))) return 1000.0f;
  return std::max(std::clamp(shift, 0.25f, 4.0f) * centre_hz, 20.0f);
}

CompactOrgan::CompactOrgan(float sample_rate)
    : upper_(ManualShape{kUpperKeys, kUpperContactsPerKey, kUpperBuses, 0x636f6d70, 0x850f525e,
                         &upper_wiring}),
      bass_(ManualShape{kBassKeys, 1, 1, 0x626f7373, 0x47d0f8e7, &bass_wiring}),
      fs_(running_rate(sample_rate)),
      dt_(1.0f / fs_),
      c10_(time_constant_coef(0.01f, fs_)),
      booster_coef_(one_pole_coef(std::min(0.45f * fs_, 1500.0f), fs_)) {
  for (std::size_t i = 0; i < kRoundCircuits; ++i) {
    RcNetwork<3>& n = round_[i];
    n.fs = fs_;
    wire_round_circuit(n, i, 1.0f);
    n.update();
  }
}

void CompactOrgan::set_round_scale(float scale) {
  cached_round_scale_ = scale;
  for (std::size_t i = 0; i < kRoundCircuits; ++i) {
    wire_round_circuit(round_[i], i, scale);
    round_[i].update();
  }
}

float CompactOrgan::render(const CompactSettings& settings,
                           fernhook::synthesis::ToneGenerator& tones) {
  upper_.step_contacts(dt_);
  std::array<float, kUpperBuses> upper;
  upper_.bus_values(tones, upper);
  bass_.step_contacts(dt_);
  std::array<float, 1> bass;
  bass_.bus_values(tones, bass);
  return voice(settings, upper, bass[0], upper_.keys_down());
}

float CompactOrgan::voice(const CompactSettings& s, const std::array<float, kUpperBuses>& b,
                          float bass_bus, std::uint32_t upper_keys_down) {
  const bool silent = bass_bus == 0.0f && b == std::array<float, kUpperBuses>{};
  if (resting_ && silent && upper_keys_down == resting_keys_ && s == resting_settings_) return 0.0f;
  resting_ = false;
  if (std::isfinite(s.round_scale) && s.round_scale != cached_round_scale_) {
    set_round_scale(s.round_scale);
  }

  // Tab targets; with MTB On the booster footages replace the tabs.
  std::array<float, 3> round_targets{};
  std::array<float, 6> sharp_targets{};
  if (s.mtb_on) {
    round_targets = {flag(s.booster_16), flag(s.booster_8), flag(s.booster_4)};
  } else {
    const auto& t = s.tabs;
    round_targets = {flag(t[0]), flag(t[1]), flag(t[4])};
    sharp_targets = {flag(t[2]), flag(t[5]), flag(t[3]), flag(t[1]), flag(t[4]), flag(t[6])};
  }
  for (std::size_t i = 0; i < 3; ++i) round_gains_[i] = smooth_toward(round_gains_[i], round_targets[i], c10_);
  for (std::size_t i = 0; i < 6; ++i) sharp_gains_[i] = smooth_toward(sharp_gains_[i], sharp_targets[i], c10_);

  std::array<float, kRoundCircuits> trims{};
  for (std::size_t j = 0; j < kRoundCircuits; ++j) {
    trims[j] = trim_cache_[j].get(s.voice_trims_db[j], -60.0f, 24.0f, 1.0f);
  }

  // Each circuit takes the buses that sound in its pitch range: footage f (0 16',
  // 1 8', 2 4') of key section s feeds circuit s + f, one circuit up per octave.
  const float g16 = round_gains_[0], g8 = round_gains_[1], g4 = round_gains_[2];
  const std::array<float, kRoundCircuits> inputs = {
      trims[0] * (g16 * b[0]),
      trims[1] * (g16 * b[1] + g8 * b[4]),
      trims[2] * (g16 * b[2] + g8 * b[5] + g4 * b[8]),
      trims[3] * (g16 * b[3] + g8 * b[6] + g4 * b[9]),
      trims[4] * (g8 * b[7] + g4 * b[10]),
      trims[5] * (g4 * b[11]),
  };
  float round = 0.0f;
  for (std::size_t i = 0; i < kRoundCircuits; ++i) round += round_[i].tick(inputs[i]);

  const float u16 = b[0] + b[1] + b[2] + b[3];
  const float v8 = b[4] + b[5] + b[6] + b[7];
  const float w4 = b[8] + b[9] + b[10] + b[11];
  const std::array<float, 3> sharp_mix = {
      v8 * sharp_gains_[0] + w4 * sharp_gains_[1],
      v8 * sharp_gains_[2],
      u16 * sharp_gains_[3] + v8 * sharp_gains_[4] + w4 * sharp_gains_[5],
  };

  float booster_target = 0.0f;
  if (s.mtb_on) {
    if (s.all_booster) {
      booster_target = 1.0f;
    } else {
      const float sharp = limited(s.booster_sharpness, 0.0f, 1.0f, 0.0f);
      const float weight = limited(s.knee_weight, 0.0f, 1.0f, 0.0f);
      const float knee = limited(s.knee_lever, 0.0f, 1.0f, 0.0f);
      booster_target = std::min(sharp + weight * knee, 1.0f);
      if (!std::isfinite(booster_target)) booster_target = 0.0f;
    }
  }
  booster_ = smooth_toward(booster_, booster_target, c10_);

  const float r = round / kRoundDcGain;
  const float lp_booster = booster_lowpass_.process(r, booster_coef_);
  const float round_gain = round_gain_cache_.get(s.round_gain_db, -60.0f, 24.0f, 1.0f);

  float sharp = 0.0f;
  std::array<float, 3> formant_targets{};
  for (std::size_t f = 0; f < 3; ++f) {
    const Formant& fm = s.formants[f];
    const float q = formant_q(fm.q);
    const float fc = std::min(formant_centre_hz(s.sharp_shift, fm.centre_hz), 0.45f * fs_);
    const float k = formant_damping(q);
    const float band = formants_[f].step(sharp_mix[f], fc, fs_, k).bp;
    formants_[f].flush_tiny();
    formant_targets[f] = formant_gain_cache_[f].get(fm.gain_db, -60.0f, 24.0f, 1.0f);
    formant_gains_[f] = smooth_toward(formant_gains_[f], formant_targets[f], c10_);
    sharp += (band / q) * formant_gains_[f];
  }

  const std::size_t choice = s.bass_choice <= 2 ? s.bass_choice : 0;
  const float bass_target = bass_level_cache_.get(s.bass_levels_db[choice], -60.0f, 24.0f, 1.0f);
  bass_gain_ = smooth_toward(bass_gain_, bass_target, c10_);

  const float bass_coef = bass_coef_cache_.get(s.bass_corner_hz, [this](float hz) {
    float corner = limited(hz, 100.0f, 4000.0f, 600.0f);
    corner = std::min(std::max(corner, 1.0f), 0.45f * fs_);
    return one_pole_coef(corner, fs_);
  });
  const float lp_bass = bass_lowpass_.process(bass_bus, bass_coef);

  const float sag = key_count_cache_.get(upper_keys_down, s.key_count_amount);
  key_count_level_ = smooth_toward(key_count_level_, sag, c10_);

  const float o = 0.02f * output_trim_cache_.get(s.output_trim_db, -60.0f, 24.0f, 1.0f);
  const float lifted = r + 3.0f * booster_ * (r - lp_booster);
  const float out = o * (bass_gain_ * lp_bass + key_count_level_ * (sharp + round_gain * lifted));
  // A smoothed value rests where its next step leaves it: on its target, or so
  // near that the step rounds away.
  const auto still = [this](float value, float target) { return smooth_toward(value, target, c10_) == value; };
  const auto all_still = [&still](const auto& values, const auto& targets) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!still(values[i], targets[i])) return false;
    }
    return true;
  };
  if (silent && out == 0.0f && all_still(round_gains_, round_targets) && all_still(sharp_gains_, sharp_targets) &&
      still(booster_, booster_target) && all_still(formant_gains_, formant_targets) && still(bass_gain_, bass_target) &&
      still(key_count_level_, sag) && booster_lowpass_.state == 0.0f && bass_lowpass_.state == 0.0f &&
      std::all_of(round_.begin(), round_.end(), [](const RcNetwork<3>& n) { return n.at_rest(); }) &&
      std::all_of(formants_.begin(), formants_.end(), [](const auto& f) { return f.s1 == 0.0f && f.s2 == 0.0f; })) {
    resting_ = true;
    resting_settings_ = s;
    resting_keys_ = upper_keys_down;
  }
  return out;
}

void CompactOrgan::clear_filters() {
  resting_ = false;
  for (auto& n : round_) n.clear_state();
  for (auto& f : formants_) f.clear_state();
  booster_lowpass_.clear();
  bass_lowpass_.clear();
}

void CompactOrgan::silence() {
  upper_.silence();
  bass_.silence();
  clear_filters();
  key_count_level_ = 1.0f;
}

void CompactOrgan::reset() {
  upper_.silence();
  bass_.silence();
  clear_filters();
}

}  // namespace tolvanel::engine
