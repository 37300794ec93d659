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
#include "src/engine/smooth_toward.h"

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

  void all_keys_off(const ClickParams& click) { manual_.all_keys_off(click); }

  // Works out what the voicing takes from a settings record (the smoothing
  // targets, the low cut's corner); nothing is done again while the record
  // stays the same. Changes no sound by itself.
  void prepare(const ContinentalSettings& settings);

  // Contacts, busbars and voicing for one sample; the mono voice before the
  // swell. `settings` is the record given to prepare() last.
  float render(const ContinentalSettings& settings, fernhook::synthesis::ToneGenerator& tones);

  // The voicing alone, from this sample's bus values and keys-down count:
  // prepare() with the settings, then voice_prepared().
  float voice(const ContinentalSettings& settings, const std::array<float, kBuses>& buses,
              std::uint32_t keys_down) {
    prepare(settings);
    return voice_prepared(buses, keys_down);
  }
  // The voicing with the settings given to prepare() last.
  float voice_prepared(const std::array<float, kBuses>& buses, std::uint32_t keys_down);

  // Whether a run of samples may take render_run(): the manual sounds and no
  // contact moves, so the cell weights stand still.
  bool plays_still() const { return manual_.sounding() && manual_.active_count() == 0; }
  // render() for `n` samples (at most the run's length) whose tone values
  // the run holds, row by row, while plays_still(): the same voices.
  void render_run(const fernhook::synthesis::ToneRun& run, std::size_t n, float* out);

  // For a manual that does not sound: whether the voicing rests so that its
  // voice is 0 and changes nothing, as render() would find (the render can
  // then be left out).
  bool rests_silent() const { return resting_ && last_keys_down_ == 0; }

  // Model switch: contacts open, keys up, weights 0, filters cleared, sag level
  // back to 1. The smoothed gains keep their values.
  void silence();
  // Reset: the same, but the sag level glides back on its own.
  void reset();

  // Whether the voice may skip what cannot change its output (the default):
  // the smoothing steps once every smoothed value stands still, the whole
  // voicing while it rests in silence, and in prepare() the values of fields
  // that did not change. Without the skips every step runs; the voice is the
  // same either way.
  void set_skips_allowed(bool allowed) { skips_allowed_ = allowed; }

  float sample_rate() const { return sample_rate_; }
  float contact_time_step() const { return time_step_; }
  float smoothing_coef() const { return smoothing_coef_; }
  float key_count_gain() const { return gains_[kKeyCountLevel]; }
  const RcNetwork<2>& flute_network() const { return flute_; }

 private:
  // The smoothed values, side by side so that one step moves them all: the
  // seven bus gains, then these (the last entry only pads the vectors).
  enum Gain : std::size_t { kTilt = kBuses, kFluteLevel, kReedLevel, kKeyCountLevel, kFluteGain, kGainCount = 12 };
  using Gains = std::array<float, kGainCount>;

  float voice_step(const std::array<float, kBuses>& buses, std::uint32_t keys_down);

  // What the voicing takes from one settings record besides its gain targets.
  struct Targets {
    float key_count_amount = 0.0f;
    float flute_corner_hz = 150.0f;
    bool low_cut = false;
    float low_cut_hz = 20.0f;  // the corner, limited to 0.45 of the rate
  };

  void clear_filters();
  void set_flute_corner(float corner_hz);

  Manual manual_;
  RcNetwork<2> flute_;
  float cached_flute_corner_ = 150.0f;
  float sample_rate_;     // the running rate, Hz
  float time_step_;       // seconds a sample, the contacts' step
  float smoothing_coef_;  // the gains' 10 ms one-pole coefficient
  float reed_coef_;
  Gains gains_{};  // the key-count level starts at 1 (constructor)
  OnePole reed_lowpass_;
  fernhook::effects::SvfFilter low_cut_;

  bool prepared_ = false;
  ContinentalSettings prepared_settings_;
  std::array<float, 6> slider_gains_{};  // of prepared_settings_
  std::array<float, 4> trim_gains_{};
  Targets targets_;
  Gains gain_targets_{};
  CachedKeyCountLevel key_count_cache_;
  std::uint32_t last_keys_down_ = 0;  // the count the key-count target was last set for
  // Every smoothed value where its next step leaves it: the smoothing is
  // skipped until a target or a value changes.
  bool settled_ = false;
  // The vectors of four gains the smoothing steps while not settled: those
  // the last step moved and those whose targets changed since.
  static constexpr unsigned kAllGains = all_smoothing_vectors<kGainCount>();
  unsigned moving_gains_ = kAllGains;
  // Settled, and every filter at rest: the voice of silent buses is 0 until a
  // target changes.
  bool resting_ = false;
  bool skips_allowed_ = true;
};

}  // namespace tolvanel::engine
