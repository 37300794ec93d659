#pragma once
// The Continental model: one 61-key manual with four contacts per key (16', 8',
// 4' and the four-rank IV mixture) on seven busbars, voiced by six sliders. The
// footage sliders mix the busbars; the ~ slider sends the mix through a two-stage
// RC low-pass (the flute path), the M slider sends it straight on with its treble
// above 2 kHz raised by the tilt (the reed path). Key-count sag and a low cut
// follow.

#include <array>
#include <complex>
#include <cstdint>
#include <optional>

#include "fernhook/effects/svf_filter.h"
#include "fernhook/synthesis/tone_generator.h"
#include "src/engine/click_params.h"
#include "src/engine/derived_cache.h"
#include "src/engine/key_count_sag.h"
#include "src/engine/manual.h"
#include "src/engine/one_pole.h"
#include "src/engine/organ_settings.h"
#include "src/engine/rc_network.h"

namespace tolvanel::engine {

// The pieces of the Continental's voicing that the editor's response plots
// evaluate too; the voicing below is built from them.

// (min(s, 8) / 8)^taper for a slider value above 0; 0 for 0, negative and NaN.
float slider_gain(float s, float taper);

// The flute path's ladder for a "Flute Corner": two 10 kOhm stages fed through
// 10 kOhm, no load, both capacitors 0.2172436 / (2 pi f 10 kOhm) with f the
// corner clamped to 40..12000 Hz (the response is -3 dB there), pre-warped to
// the corner as set. A corner that gives no finite capacitance keeps the old
// capacitors. Call update() afterwards.
void wire_flute_network(RcNetwork<2>& network, float corner_hz);

// The reed path adds 2 x tilt times the part of the mix above a one-pole
// low-pass at this corner.
inline constexpr float kReedCornerHz = 2000.0f;
// "Reed Tilt" as the reed path uses it: clamped to 0..1, 0 when not a number.
float reed_tilt_amount(float tilt);
// The reed path's analogue response at a frequency for a tilt as the path uses
// it: 1 + 2 t (j l / (1 + j l)) with l = hz / 2000; 1 at 0 Hz, 1 + 2 t far above.
std::complex<double> reed_tilt_response(float tilt, double hz);

// The low cut is a state-variable high-pass with this damping (Butterworth).
inline constexpr float kLowCutDamping = fernhook::effects::kButterworthDamping;
// The low cut's corner for a "Low Cut" value: none below 20 Hz or for NaN,
// else the value clamped to 20..1000 Hz (the render limits it to 0.45 of the
// rate as well).
std::optional<float> low_cut_corner_hz(float low_cut_hz);

class ContinentalOrgan {
 public:
  static constexpr unsigned kKeys = 61;
  static constexpr unsigned kContactsPerKey = 4;
  static constexpr unsigned kBuses = 7;

  explicit ContinentalOrgan(float sample_rate);

  Manual& manual() { return manual_; }
  const Manual& manual() const { return manual_; }

  void strike_contact(unsigned key, unsigned j, bool down, const ClickParams& click,
                      float velocity) {
    manual_.strike(key, j, down, click, velocity);
  }
  void all_keys_off(const ClickParams& click) { manual_.all_keys_off(click); }

  // Contacts, busbars and voicing for one sample; the mono voice before the swell.
  float render(const ContinentalSettings& settings, fernhook::synthesis::ToneGenerator& tones);

  // The voicing alone, from this sample's bus values and keys-down count.
  float voice(const ContinentalSettings& settings, const std::array<float, kBuses>& buses,
              std::uint32_t keys_down);

  // Model switch: contacts open, keys up, weights 0, filters cleared, sag level
  // back to 1. The smoothed gains keep their values.
  void silence();
  // Reset: the same, but the sag level glides back on its own.
  void reset();

  float sample_rate() const { return fs_; }
  float contact_time_step() const { return dt_; }
  float smoothing_coef() const { return c10_; }
  float key_count_gain() const { return key_count_level_; }
  const RcNetwork<2>& flute_network() const { return flute_; }

 private:
  void clear_filters();
  void set_flute_corner(float corner_hz);
  // Whether nothing moves: every filter at rest and every smoothed value where
  // its next step leaves it. The voice of silent buses is then 0 until a
  // setting or the keys-down count changes.
  bool at_rest(const std::array<float, kBuses>& targets, float tilt, const std::array<float, 6>& slider, float sag,
               float flute_gain) const;

  Manual manual_;
  RcNetwork<2> flute_;
  float cached_flute_corner_ = 150.0f;
  float fs_;
  float dt_;
  float c10_;
  float reed_coef_;
  std::array<float, kBuses> bus_gains_{};
  float tilt_ = 0.0f;
  float flute_level_ = 0.0f;
  float reed_level_ = 0.0f;
  float flute_gain_ = 0.0f;
  float key_count_level_ = 1.0f;
  OnePole reed_lowpass_;
  fernhook::effects::SvfFilter low_cut_;

  std::array<CachedValue2, 6> slider_gain_cache_;
  std::array<CachedDbGain, 4> trim_cache_;
  CachedDbGain flute_gain_cache_;
  CachedKeyCountLevel key_count_cache_;
  // The settings and keys-down count the voice came to rest with.
  bool resting_ = false;
  ContinentalSettings resting_settings_;
  std::uint32_t resting_keys_ = 0;
};

}  // namespace tolvanel::engine
