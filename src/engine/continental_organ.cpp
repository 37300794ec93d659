#include "src/engine/continental_organ.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fernhook/effects/numeric.h"
#include "src/engine/key_count_sag.h"
#include "src/engine/smooth_toward.h"

namespace tolvanel::engine {
namespace {

using fernhook::effects::one_pole_coef;
using fernhook::effects::running_rate;
using fernhook::effects::time_constant_coef;

// Key k: 16' (note k + 24), 8' (k + 36), 4' (k + 48) and the IV mixture, whose
// four ranks sound a twelfth, two octaves, a seventeenth and three octaves above
// the 8' (notes k + 55, 60, 64, 72) on buses 3 to 6.
ContactWiring continental_wiring(unsigned key, unsigned j) {
  const auto k = static_cast<std::int32_t>(key);
  ContactWiring w;
  switch (j) {
    case 0: w.taps[0] = {k + 24, 0}; w.count = 1; break;
    case 1: w.taps[0] = {k + 36, 1}; w.count = 1; break;
    case 2: w.taps[0] = {k + 48, 2}; w.count = 1; break;
    default:
      w.taps = {{{k + 55, 3}, {k + 60, 4}, {k + 64, 5}, {k + 72, 6}}};
      w.count = 4;
      break;
  }
  return w;
}

constexpr double kFluteResistance = 10e3;
// The capacitance that puts the two-stage ladder's -3 dB point at f:
// C = 0.2172436 / (2 pi f R).
double flute_capacitance(double corner_hz) {
  return 0.2172436 / (2.0 * std::numbers::pi * corner_hz * kFluteResistance);
}

}  // namespace

float slider_gain(float s, float taper) {
  if (!(std::isfinite(s) && s > 0.0f)) return 0.0f;
  return std::pow(std::min(s, 8.0f) / 8.0f, taper);
}

void wire_flute_network(RcNetwork<2>& network, float corner_hz) {
  const double f = std::clamp(corner_hz, 40.0f, 12000.0f);
  const double c = std::max(flute_capacitance(f), 1e-15);
  if (std::isfinite(c)) network.c.fill(c);
  network.r_series = {kFluteResistance, kFluteResistance};
  network.r_source = kFluteResistance;
  network.r_load = std::numeric_limits<double>::infinity();
  // The pre-warp follows the corner as set; the capacitance its clamped value.
  network.prewarp_hz = corner_hz > 0.0f ? static_cast<double>(corner_hz) : 0.0;
}

float reed_tilt_amount(float tilt) { return std::isfinite(tilt) ? std::clamp(tilt, 0.0f, 1.0f) : 0.0f; }

std::complex<double> reed_tilt_response(float tilt, double hz) {
  const std::complex<double> jl(0.0, hz / kReedCornerHz);
  return 1.0 + 2.0 * static_cast<double>(tilt) * (jl / (1.0 + jl));
}

std::optional<float> low_cut_corner_hz(float low_cut_hz) {
  if (!(std::isfinite(low_cut_hz) && low_cut_hz >= 20.0f)) return std::nullopt;
  return std::max(std::min(low_cut_hz, 1000.0f), 20.0f);
}

ContinentalOrgan::ContinentalOrgan(float sample_rate)
    : manual_(ManualShape{kKeys, kContactsPerKey, kBuses, 0x636f6e74, 0x77e151ca,
                          &continental_wiring}),
      fs_(running_rate(sample_rate)),
      dt_(1.0f / fs_),
      c10_(time_constant_coef(0.01f, fs_)),
      reed_coef_(one_pole_coef(kReedCornerHz, fs_)) {
  flute_.fs = fs_;
  wire_flute_network(flute_, 150.0f);
  flute_.update();
}

void ContinentalOrgan::set_flute_corner(float corner_hz) {
  wire_flute_network(flute_, corner_hz);
  flute_.update();
  cached_flute_corner_ = corner_hz;
}

float ContinentalOrgan::render(const ContinentalSettings& settings,
                               fernhook::synthesis::ToneGenerator& tones) {
  manual_.step_contacts(dt_);
  std::array<float, kBuses> buses;
  manual_.bus_values(tones, buses);
  return voice(settings, buses, manual_.keys_down());
}

bool ContinentalOrgan::at_rest(const std::array<float, kBuses>& targets, float tilt,
                               const std::array<float, 6>& slider, float sag, float flute_gain) const {
  // A smoothed value rests where its next step leaves it: on its target, or
  // so near that the step rounds away.
  const auto still = [this](float value, float target) { return smooth_toward(value, target, c10_) == value; };
  for (std::size_t i = 0; i < kBuses; ++i) {
    if (!still(bus_gains_[i], targets[i])) return false;
  }
  return still(tilt_, tilt) && still(flute_level_, slider[4]) && still(reed_level_, slider[5]) &&
         still(key_count_level_, sag) && still(flute_gain_, flute_gain) && flute_.at_rest() &&
         reed_lowpass_.state == 0.0f && low_cut_.s1 == 0.0f && low_cut_.s2 == 0.0f;
}

float ContinentalOrgan::voice(const ContinentalSettings& s, const std::array<float, kBuses>& b,
                              std::uint32_t keys_down) {
  if (resting_ && keys_down == resting_keys_ && b == std::array<float, kBuses>{} && s == resting_settings_) {
    return 0.0f;
  }
  resting_ = false;
  if (std::isfinite(s.flute_corner_hz) && s.flute_corner_hz != cached_flute_corner_) {
    set_flute_corner(s.flute_corner_hz);
  }

  const float taper = std::isfinite(s.taper) ? std::clamp(s.taper, 0.25f, 4.0f) : 1.0f;
  std::array<float, 6> slider{};
  for (std::size_t i = 0; i < 6; ++i) {
    slider[i] = slider_gain_cache_[i].get(s.sliders[i], taper, &slider_gain);
  }
  std::array<float, 4> footage{};
  for (std::size_t i = 0; i < 4; ++i) {
    footage[i] = slider[i] * trim_cache_[i].get(s.footage_trims_db[i], -24.0f, 24.0f, 1.0f);
  }

  std::array<float, kBuses> targets{footage[0], footage[1], footage[2]};
  for (std::size_t r = 0; r < 4; ++r) {
    const float level =
        std::isfinite(s.mixture_levels[r]) ? std::clamp(s.mixture_levels[r], 0.0f, 2.0f) : 0.0f;
    targets[3 + r] = level * footage[3];
  }
  for (std::size_t i = 0; i < kBuses; ++i) {
    bus_gains_[i] = smooth_toward(bus_gains_[i], targets[i], c10_);
  }
  float mix = 0.0f;
  for (std::size_t i = 0; i < kBuses; ++i) mix += bus_gains_[i] * b[i];

  const float flute = flute_.tick(mix);
  const float tilt = reed_tilt_amount(s.tilt);
  tilt_ = smooth_toward(tilt_, tilt, c10_);
  const float lp = reed_lowpass_.process(mix, reed_coef_);

  flute_level_ = smooth_toward(flute_level_, slider[4], c10_);
  reed_level_ = smooth_toward(reed_level_, slider[5], c10_);
  const float sag = key_count_cache_.get(keys_down, s.key_count_amount);
  key_count_level_ = smooth_toward(key_count_level_, sag, c10_);
  const float flute_gain = flute_gain_cache_.get(s.flute_gain_db, -60.0f, 36.0f, 1.0f);
  flute_gain_ = smooth_toward(flute_gain_, flute_gain, c10_);

  const float reed = mix + 2.0f * tilt_ * (mix - lp);
  float out =
      0.015f * key_count_level_ * (reed * reed_level_ + flute * flute_level_ * flute_gain_);

  if (const std::optional<float> corner = low_cut_corner_hz(s.low_cut_hz)) {
    const float fc = std::min(*corner, 0.45f * fs_);
    out = low_cut_.step(out, fc, fs_, kLowCutDamping).hp;
    low_cut_.flush_tiny();
  }
  if (out == 0.0f && mix == 0.0f && at_rest(targets, tilt, slider, sag, flute_gain)) {
    resting_ = true;
    resting_settings_ = s;
    resting_keys_ = keys_down;
  }
  return out;
}

void ContinentalOrgan::clear_filters() {
  resting_ = false;
  flute_.clear_state();
  reed_lowpass_.clear();
  low_cut_.clear_state();
}

void ContinentalOrgan::silence() {
  manual_.silence();
  clear_filters();
  key_count_level_ = 1.0f;
}

void ContinentalOrgan::reset() {
  manual_.silence();
  clear_filters();
}

}  // namespace tolvanel::engine
