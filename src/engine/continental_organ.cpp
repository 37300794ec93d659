/*
 * Voices the Continental model from the manual's seven busbars. Each sample, voice_step mixes the
 * busbars with smoothed gains, runs the mix through the RC flute ladder and the tilted reed path,
 * then scales it by the key-count sag and passes it through an optional low cut. prepare() turns a
 * settings record into gain targets and Targets, redoing only the fields that changed unless skips
 * are off, and voice_step glides gains_ toward gain_targets_. The flags settled_, moving_gains_
 * and resting_ let it skip the smoothing and, in silence, the whole voice; every change of target
 * or filter state clears them.
 */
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
  // Contacts 0 to 2 are single footages, and any later index takes the mixture; for key 0 that
  // gives notes 55, 60, 64 and 72 on buses 3 to 6.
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
  // For f = 150 Hz: 2 pi x 150 x 10e3 is about 9.42e6, so C is about 2.3e-8 F.
  return 0.2172436 / (2.0 * std::numbers::pi * corner_hz * kFluteResistance);
}

}  // namespace

float slider_gain(float s, float taper) {
  // The negated test sends NaN to 0 along with 0 and negative values.
  if (!(std::isfinite(s) && s > 0.0f)) return 0.0f;
  // For s = 4 and taper 2 this gives 0.5^2 = 0.25; any s at or above 8 gives 1.
  return std::pow(std::min(s, 8.0f) / 8.0f, taper);
}

void wire_flute_network(RcNetwork<2>& network, float corner_hz) {
  const double f = std::clamp(corner_hz, 40.0f, 12000.0f);
  // A NaN corner passes through the clamp and the max as NaN, so the fill below is skipped and the
  // old capacitors stay.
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
  // For tilt 0.5 at 2000 Hz, jl = j and j / (1 + j) = 0.5 + 0.5j, so the response is 1.5 + 0.5j.
  return 1.0 + 2.0 * static_cast<double>(tilt) * (jl / (1.0 + jl));
}

std::optional<float> low_cut_corner_hz(float low_cut_hz) {
  if (!(std::isfinite(low_cut_hz) && low_cut_hz >= 20.0f)) return std::nullopt;
  return std::max(std::min(low_cut_hz, 1000.0f), 20.0f);
}

ContinentalOrgan::ContinentalOrgan(float sample_rate)
    : manual_(ManualShape{kKeys, kContactsPerKey, kBuses, 0x636f6e74, 0x77e151ca,
                          &continental_wiring}),
      sample_rate_(running_rate(sample_rate)),
      time_step_(1.0f / sample_rate_),
      smoothing_coef_(time_constant_coef(0.01f, sample_rate_)),
      reed_coef_(one_pole_coef(kReedCornerHz, sample_rate_)) {
  flute_.fs = sample_rate_;
  wire_flute_network(flute_, 150.0f);
  flute_.update();
  // Setting both the value and the target to 1 keeps the first samples from gliding up from 0.
  gains_[kKeyCountLevel] = 1.0f;
  gain_targets_[kKeyCountLevel] = 1.0f;
  // The fixed voicing values are worked out here, once: later records differ
  // from this one only in what the player sets.
  prepare(ContinentalSettings{});
}

void ContinentalOrgan::set_flute_corner(float corner_hz) {
  wire_flute_network(flute_, corner_hz);
  flute_.update();
  cached_flute_corner_ = corner_hz;
}

[[gnu::always_inline]] inline float ContinentalOrgan::voice_step(const std::array<float, kBuses>& b,
                                                                std::uint32_t keys_down) {
  const Targets& t = targets_;
  const float sag = key_count_cache_.get(keys_down, t.key_count_amount);
  last_keys_down_ = keys_down;
  // Because the equality is negated, a sag of NaN counts as a change too. Marking its vector and
  // clearing both flags makes the glide run again.
  if (!(sag == gain_targets_[kKeyCountLevel])) {
    gain_targets_[kKeyCountLevel] = sag;
    settled_ = false;
    moving_gains_ |= smoothing_vector_bit(kKeyCountLevel);
    resting_ = false;
  }
  // This comes after the sag check, so a change in keys down still wakes a resting voice.
  if (resting_ && b == std::array<float, kBuses>{}) return 0.0f;
  resting_ = false;
  // A NaN corner never reaches the ladder, and an unchanged one does not rebuild it.
  if (std::isfinite(t.flute_corner_hz) && t.flute_corner_hz != cached_flute_corner_) {
    set_flute_corner(t.flute_corner_hz);
  }

  // A smoothed value that its step leaves where it is stays there while its
  // target does: once none moves, the steps are skipped.
  if (!settled_) {
    // With skips off, every vector is stepped each sample and settled_ never becomes true.
    moving_gains_ =
        smooth_moving_toward(gains_, gain_targets_, smoothing_coef_, skips_allowed_ ? moving_gains_ : kAllGains);
    settled_ = moving_gains_ == 0 && skips_allowed_;
  }
  const Gains& g = gains_;

  float mix = 0.0f;
  for (std::size_t i = 0; i < kBuses; ++i) mix += g[i] * b[i];

  const float flute = flute_.tick(mix);
  const float lp = reed_lowpass_.process(mix, reed_coef_);
  // The mix plus 2 x tilt times its part above the 2 kHz one-pole low-pass.
  const float reed = mix + 2.0f * g[kTilt] * (mix - lp);
  float out = 0.015f * g[kKeyCountLevel] * (reed * g[kReedLevel] + flute * g[kFluteLevel] * g[kFluteGain]);

  if (t.low_cut) {
    out = low_cut_.step(out, t.low_cut_hz, sample_rate_, kLowCutDamping).hp;
    low_cut_.flush_tiny();
  }
  // The voice may rest only when its output, its input and every filter state are exactly 0 and
  // the gains stand still.
  if (out == 0.0f && mix == 0.0f && settled_ && flute_.at_rest() && reed_lowpass_.state == 0.0f &&
      low_cut_.s1 == 0.0f && low_cut_.s2 == 0.0f) {
    resting_ = true;
  }
  return out;
}

float ContinentalOrgan::voice_prepared(const std::array<float, kBuses>& b, std::uint32_t keys_down) {
  return voice_step(b, keys_down);
}

float ContinentalOrgan::render(const ContinentalSettings& settings,
                               fernhook::synthesis::ToneGenerator& tones) {
  // The contacts are stepped first, so the busbars read this sample's levels.
  manual_.step_contacts(time_step_);
  std::array<float, kBuses> buses;
  manual_.bus_values(tones, buses);
  return voice_step(buses, manual_.keys_down());
}

void ContinentalOrgan::render_run(const fernhook::synthesis::ToneRun& run, std::size_t n, float* out) {
  using fernhook::synthesis::kToneRunLength;
  std::array<float, kBuses * kToneRunLength> sums;
  manual_.busbars().sum_run(run, n, sums.data());
  for (std::size_t k = 0; k < n; ++k) {
    std::array<float, kBuses> buses;
    // The sums are stored bus by bus with a stride of kToneRunLength, so bus 2 of sample 5 is at 2
    // x kToneRunLength + 5.
    for (std::size_t b = 0; b < kBuses; ++b) buses[b] = sums[b * kToneRunLength + k];
    out[k] = voice_step(buses, manual_.keys_down());
  }
}

void ContinentalOrgan::prepare(const ContinentalSettings& s) {
  if (prepared_ && s == prepared_settings_) return;
  // On the first call, or with skips off, every field is worked out whatever it was before.
  const bool all = !prepared_ || !skips_allowed_;
  // The old record is copied before it is overwritten so that the fields can be compared.
  const ContinentalSettings was = prepared_settings_;
  prepared_ = true;
  prepared_settings_ = s;
  Targets& t = targets_;

  // The powers are worked out again only for the fields that changed (all of
  // them the first time): one slider moved costs one.
  const float taper = std::isfinite(s.taper) ? std::clamp(s.taper, 0.25f, 4.0f) : 1.0f;
  // A new taper changes all six slider powers.
  const bool retaper = all || !(s.taper == was.taper);
  std::array<float, 6>& slider = slider_gains_;
  for (std::size_t i = 0; i < 6; ++i) {
    if (retaper || !(s.sliders[i] == was.sliders[i])) slider[i] = slider_gain(s.sliders[i], taper);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (all || !(s.footage_trims_db[i] == was.footage_trims_db[i])) {
      trim_gains_[i] = db_to_gain(s.footage_trims_db[i], -24.0f, 24.0f, 1.0f);
    }
  }
  std::array<float, 4> footage{};
  // Footages 0 to 2 feed buses 0 to 2; footage 3 is shared by the mixture ranks.
  for (std::size_t i = 0; i < 4; ++i) footage[i] = slider[i] * trim_gains_[i];
  Gains& g = gain_targets_;
  for (std::size_t i = 0; i < 3; ++i) g[i] = footage[i];
  for (std::size_t r = 0; r < 4; ++r) {
    const float level =
        std::isfinite(s.mixture_levels[r]) ? std::clamp(s.mixture_levels[r], 0.0f, 2.0f) : 0.0f;
    // Each rank's level, clamped to 0..2, scales the mixture footage: a level of 2 on a footage of
    // 0.5 gives 1.
    g[3 + r] = level * footage[3];
  }
  g[kTilt] = reed_tilt_amount(s.tilt);
  g[kFluteLevel] = slider[4];
  g[kReedLevel] = slider[5];
  if (all || !(s.flute_gain_db == was.flute_gain_db)) g[kFluteGain] = db_to_gain(s.flute_gain_db, -60.0f, 36.0f, 1.0f);
  t.key_count_amount = s.key_count_amount;
  t.flute_corner_hz = s.flute_corner_hz;
  const std::optional<float> corner = low_cut_corner_hz(s.low_cut_hz);
  t.low_cut = corner.has_value();
  // At 48 kHz the limit is 21.6 kHz, above the 1000 Hz clamp, so it binds only at rates below
  // about 2222 Hz.
  if (corner) t.low_cut_hz = std::min(*corner, 0.45f * sample_rate_);
  // The flags are reset so that voice_step glides every gain to its new target.
  settled_ = false;
  moving_gains_ = kAllGains;
  resting_ = false;
}

// The filters start again from zero state, so the skip flags are cleared with them.
void ContinentalOrgan::clear_filters() {
  resting_ = false;
  settled_ = false;
  moving_gains_ = kAllGains;
  flute_.clear_state();
  reed_lowpass_.clear();
  low_cut_.clear_state();
}

void ContinentalOrgan::silence() {
  manual_.silence();
  clear_filters();
  // Unlike reset(), the sag level is snapped back to 1 rather than glided.
  gains_[kKeyCountLevel] = 1.0f;
}

void ContinentalOrgan::reset() {
  manual_.silence();
  clear_filters();
}

}  // namespace tolvanel::engine
