#include "src/engine/compact_organ.h"

#include <algorithm>
#include <cmath>

#include "fernhook/effects/numeric.h"
#include "fernhook/lanes.h"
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
      sample_rate_(running_rate(sample_rate)),
      time_step_(1.0f / sample_rate_),
      smoothing_coef_(time_constant_coef(0.01f, sample_rate_)),
      booster_coef_(one_pole_coef(std::min(0.45f * sample_rate_, 1500.0f), sample_rate_)) {
  for (std::size_t i = 0; i < kRoundCircuits; ++i) {
    RcNetwork<3>& n = round_[i];
    n.fs = sample_rate_;
    wire_round_circuit(n, i, 1.0f);
    n.update();
    round_bank_.load(i, n);
  }
  gains_[kBassGain] = 1.0f;
  gains_[kKeyCountLevel] = 1.0f;
  gain_targets_[kKeyCountLevel] = 1.0f;
  // The fixed voicing values are worked out here, once: later records differ
  // from this one only in what the player sets.
  prepare(CompactSettings{});
}

void CompactOrgan::set_round_scale(float scale) {
  cached_round_scale_ = scale;
  for (std::size_t i = 0; i < kRoundCircuits; ++i) {
    // The update carries the circuit's running state over, so it takes it first.
    round_bank_.store_state(i, round_[i]);
    wire_round_circuit(round_[i], i, scale);
    round_[i].update();
    round_bank_.load(i, round_[i]);
  }
}

void CompactOrgan::prepare(const CompactSettings& settings) {
  CompactSettings s = settings;
  s.knee_lever = 0.0f;
  if (prepared_ && s == prepared_settings_) return;
  const bool had_settings = prepared_;
  const CompactSettings was = prepared_settings_;
  prepared_ = true;
  prepared_settings_ = s;
  Targets& t = targets_;

  // Tab targets; with MTB On the booster footages replace the tabs.
  Gains& g = gain_targets_;
  std::array<float, 3> round{};
  std::array<float, 6> sharp{};
  if (s.mtb_on) {
    round = {flag(s.booster_16), flag(s.booster_8), flag(s.booster_4)};
  } else {
    const auto& tab = s.tabs;
    round = {flag(tab[0]), flag(tab[1]), flag(tab[4])};
    sharp = {flag(tab[2]), flag(tab[5]), flag(tab[3]), flag(tab[1]), flag(tab[4]), flag(tab[6])};
  }
  std::copy(round.begin(), round.end(), g.begin() + kRound);
  std::copy(sharp.begin(), sharp.end(), g.begin() + kSharp);
  // What comes from powers and exponentials is worked out again only where
  // its fields changed (all of it the first time): a tab or a Booster switch
  // costs none.
  const bool all = !had_settings || !skips_allowed_;
  if (all || s.voice_trims_db != was.voice_trims_db) {
    for (std::size_t j = 0; j < kRoundCircuits; ++j) t.trims[j] = db_to_gain(s.voice_trims_db[j], -60.0f, 24.0f, 1.0f);
  }
  for (std::size_t f = 0; f < 3; ++f) {
    const Formant& fm = s.formants[f];
    if (!all && fm == was.formants[f] && s.sharp_shift == was.sharp_shift) continue;
    t.formant_q[f] = formant_q(fm.q);
    t.formant_hz[f] = std::min(formant_centre_hz(s.sharp_shift, fm.centre_hz), 0.45f * sample_rate_);
    t.formant_damping[f] = formant_damping(t.formant_q[f]);
    g[kFormant + f] = db_to_gain(fm.gain_db, -60.0f, 24.0f, 1.0f);
    formants_.tune(f, t.formant_hz[f], sample_rate_, t.formant_damping[f]);
  }
  if (all || !(s.round_gain_db == was.round_gain_db)) t.round_gain = db_to_gain(s.round_gain_db, -60.0f, 24.0f, 1.0f);
  const std::size_t choice = s.bass_choice <= 2 ? s.bass_choice : 0;
  if (all || choice != (was.bass_choice <= 2 ? was.bass_choice : 0) || s.bass_levels_db != was.bass_levels_db) {
    g[kBassGain] = db_to_gain(s.bass_levels_db[choice], -60.0f, 24.0f, 1.0f);
  }
  if (all || !(s.bass_corner_hz == was.bass_corner_hz)) {
    float corner = limited(s.bass_corner_hz, 100.0f, 4000.0f, 600.0f);
    corner = std::min(std::max(corner, 1.0f), 0.45f * sample_rate_);
    t.bass_coef = one_pole_coef(corner, sample_rate_);
  }
  if (all || !(s.output_trim_db == was.output_trim_db)) {
    t.output = 0.02f * db_to_gain(s.output_trim_db, -60.0f, 24.0f, 1.0f);
  }
  t.mtb_on = s.mtb_on;
  t.all_booster = s.all_booster;
  t.booster_sharpness = limited(s.booster_sharpness, 0.0f, 1.0f, 0.0f);
  t.knee_weight = limited(s.knee_weight, 0.0f, 1.0f, 0.0f);
  t.key_count_amount = s.key_count_amount;
  // The circuits follow the scale now: a retuning keeps their node voltages,
  // so one that waits for the next sample gives the same.
  if (std::isfinite(s.round_scale) && s.round_scale != cached_round_scale_) set_round_scale(s.round_scale);
  last_keys_down_ = kNoKeys;
  settled_ = false;
  moving_gains_ = kAllGains;
  resting_ = false;
}

float CompactOrgan::booster_target(float knee_lever) const {
  const Targets& t = targets_;
  if (!t.mtb_on) return 0.0f;
  if (t.all_booster) return 1.0f;
  const float knee = limited(knee_lever, 0.0f, 1.0f, 0.0f);
  const float target = std::min(t.booster_sharpness + t.knee_weight * knee, 1.0f);
  return std::isfinite(target) ? target : 0.0f;
}

// Inlined into its two callers: render() per sample, and voice_prepared().
[[gnu::always_inline]] inline float CompactOrgan::voice_step(float knee_lever, const std::array<float, kUpperBuses>& b,
                                                            float bass_bus, std::uint32_t upper_keys_down) {
  const Targets& t = targets_;
  // The key-count and Booster targets follow the keys and the knee lever (and
  // the settings, whose change makes prepare() forget what they were set for).
  if (upper_keys_down != last_keys_down_ || !(knee_lever == last_knee_lever_)) {
    last_keys_down_ = upper_keys_down;
    last_knee_lever_ = knee_lever;
    const float sag = key_count_cache_.get(upper_keys_down, t.key_count_amount);
    const float boost = booster_target(knee_lever);
    if (!(sag == gain_targets_[kKeyCountLevel]) || !(boost == gain_targets_[kBooster])) {
      gain_targets_[kKeyCountLevel] = sag;
      gain_targets_[kBooster] = boost;
      settled_ = false;
      moving_gains_ |= smoothing_vector_bit(kKeyCountLevel) | smoothing_vector_bit(kBooster);
      resting_ = false;
    }
  }
  const bool silent = bass_bus == 0.0f && b == std::array<float, kUpperBuses>{};
  if (resting_ && silent) return 0.0f;
  resting_ = false;

  // A smoothed value that its step leaves where it is stays there while its
  // target does: once none moves, the steps are skipped.
  if (!settled_) smooth_gains();
  const Gains& g = gains_;

  // Each circuit takes the buses that sound in its pitch range: footage f (0 16',
  // 1 8', 2 4') of key section s feeds circuit s + f, one circuit up per octave.
  // Circuits 0..3 and 4..5 in two vectors: circuit c is trim c x ((G16 b(c) +
  // G8 b(3 + c)) + G4 b(6 + c)), the buses of other sections 0.
  using fernhook::Float4;
  using fernhook::load;
  using fernhook::load_aligned;
  using fernhook::load_pair;
  const Float4 b16 = load<Float4>(&b[0]);                                                    // b0 b1 b2 b3
  const Float4 b8_low = __builtin_shufflevector(load<Float4>(&b[3]), Float4{}, 4, 1, 2, 3);  // 0 b4 b5 b6
  const Float4 b4_low = __builtin_shufflevector(Float4{}, load_pair(&b[8]), 0, 1, 4, 5);     // 0 0 b8 b9
  const Float4 b8_high = Float4{b[7]};                                                       // b7 0 0 0
  const Float4 b4_high = load_pair(&b[10]);                                                  // b10 b11 0 0
  const float g16 = g[kRound];
  const float g8 = g[kRound + 1];
  const float g4 = g[kRound + 2];
  alignas(16) RoundBank::Samples inputs;
  fernhook::store_aligned(&inputs[0], load_aligned<Float4>(&t.trims[0]) * ((g16 * b16 + g8 * b8_low) + g4 * b4_low));
  fernhook::store_aligned(&inputs[4], load_aligned<Float4>(&t.trims[4]) * (g8 * b8_high + g4 * b4_high));
  alignas(16) RoundBank::Samples outputs;
  round_bank_.tick(inputs, outputs);
  float round = 0.0f;
  for (std::size_t i = 0; i < kRoundCircuits; ++i) round += outputs[i];

  const float u16 = b[0] + b[1] + b[2] + b[3];
  const float v8 = b[4] + b[5] + b[6] + b[7];
  const float w4 = b[8] + b[9] + b[10] + b[11];
  const Float4 sharp_mix = {v8 * g[kSharp] + w4 * g[kSharp + 1], v8 * g[kSharp + 2],
                            u16 * g[kSharp + 3] + v8 * g[kSharp + 4] + w4 * g[kSharp + 5], 0.0f};

  const float r = round / kRoundDcGain;
  // The Booster's and the bass's low-passes side by side.
  const Float4 lows = process_pair(booster_lowpass_, r, booster_coef_, bass_lowpass_, bass_bus, t.bass_coef);
  const float lp_booster = lows[0];
  const float lp_bass = lows[1];

  // The formants side by side; each adds its band-pass scaled to a peak of
  // its gain at its centre. A silent formant at rest adds exactly 0 and stays
  // at rest.
  const Float4 band = formants_.step_band(sharp_mix);
  const Float4 parts = band / load_aligned<Float4>(t.formant_q.data()) * load<Float4>(&g[kFormant]);
  const float sharp = ((0.0f + parts[0]) + parts[1]) + parts[2];

  const float lifted = r + 3.0f * g[kBooster] * (r - lp_booster);
  const float out =
      t.output * (g[kBassGain] * lp_bass + g[kKeyCountLevel] * (sharp + t.round_gain * lifted));
  if (silent && out == 0.0f && settled_ && booster_lowpass_.state == 0.0f && bass_lowpass_.state == 0.0f &&
      round_bank_.at_rest() && formants_.at_rest()) {
    resting_ = true;
  }
  return out;
}

float CompactOrgan::voice_prepared(float knee_lever, const std::array<float, kUpperBuses>& b, float bass_bus,
                                   std::uint32_t upper_keys_down) {
  return voice_step(knee_lever, b, bass_bus, upper_keys_down);
}

float CompactOrgan::render(const CompactSettings& settings,
                           fernhook::synthesis::ToneGenerator& tones) {
  upper_.step_contacts(time_step_);
  std::array<float, kUpperBuses> upper;
  upper_.bus_values(tones, upper);
  bass_.step_contacts(time_step_);
  std::array<float, 1> bass;
  bass_.bus_values(tones, bass);
  return voice_step(settings.knee_lever, upper, bass[0], upper_.keys_down());
}

void CompactOrgan::render_run(const CompactSettings& settings, const fernhook::synthesis::ToneRun& run,
                              std::size_t n, float* out) {
  using fernhook::synthesis::kToneRunLength;
  // A manual that does not sound gives 0 on its buses, as bus_values() does.
  std::array<float, kUpperBuses * kToneRunLength> upper_sums{};
  std::array<float, kToneRunLength> bass_sums{};
  if (upper_.sounding()) upper_.busbars().sum_run(run, n, upper_sums.data());
  if (bass_.sounding()) bass_.busbars().sum_run(run, n, bass_sums.data());
  for (std::size_t k = 0; k < n; ++k) {
    std::array<float, kUpperBuses> upper;
    for (std::size_t b = 0; b < kUpperBuses; ++b) upper[b] = upper_sums[b * kToneRunLength + k];
    out[k] = voice_step(settings.knee_lever, upper, bass_sums[k], upper_.keys_down());
  }
}

void CompactOrgan::smooth_gains() {
  moving_gains_ =
      smooth_moving_toward(gains_, gain_targets_, smoothing_coef_, skips_allowed_ ? moving_gains_ : kAllGains);
  settled_ = moving_gains_ == 0 && skips_allowed_;
}

void CompactOrgan::clear_filters() {
  resting_ = false;
  settled_ = false;
  moving_gains_ = kAllGains;
  for (auto& n : round_) n.clear_state();
  round_bank_.clear_state();
  formants_.clear_state();
  booster_lowpass_.clear();
  bass_lowpass_.clear();
}

void CompactOrgan::silence() {
  upper_.silence();
  bass_.silence();
  clear_filters();
  gains_[kKeyCountLevel] = 1.0f;
}

void CompactOrgan::reset() {
  upper_.silence();
  bass_.silence();
  clear_filters();
}

}  // namespace tolvanel::engine
