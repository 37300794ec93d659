#pragma once
// The Compact model: a 49-key upper manual (16', 8', 4' contacts per key on
// twelve busbars, one per footage and key section) voiced by seven tabs and the
// Multi-Tone Booster, and a 12-key manual bass under it.
//
// Round voices (Bass 16' and the flutes) pass each footage-and-section bus
// through one of six three-node RC low-passes chosen by the pitch range the bus
// sounds in; sharp voices (oboe, trumpet, strings, piccolo) pass whole-footage
// sums through three resonant band-pass formants. With MTB On the Booster takes
// over from the tabs: round voices only, fed at the booster footages, plus a
// treble lift set by the knee lever and the Booster Sharpness.

#include <array>
#include <cstdint>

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
#include "src/engine/tpt_svf.h"

namespace tolvanel::engine {

// The pieces of the Compact's voicing that the editor's response plots
// evaluate too; the voicing below is built from them.

// Round circuit i (0..5, higher rows take circuit 5): 47 kOhm source, 33, 15
// and 33 kOhm in series, 15 kOhm load, no pre-warp, and all three capacitors
// clamp(scale, 0.25, 4) times the circuit's base capacitance (33 nF down to
// 1 nF), at least 1e-15 F; a scale that gives no finite capacitance keeps the
// old capacitors. Call update() afterwards.
void wire_round_circuit(RcNetwork<3>& network, std::size_t circuit, float scale);

// A formant's Q as the voicing uses it: clamped to 0.5..10, 1 when not a number.
float formant_q(float q);
// The state-variable damping of that Q: 1 / Q over the whole clamped range.
float formant_damping(float q);
// A formant's centre moved by "Sharp Voices": clamp(shift, 0.25, 4) times the
// centre, at least 20 Hz; 1000 Hz when either is not a number. The render
// limits it to 0.45 of the rate as well.
float formant_centre_hz(float shift, float centre_hz);

class CompactOrgan {
 public:
  static constexpr unsigned kUpperKeys = 49;
  static constexpr unsigned kUpperContactsPerKey = 3;
  static constexpr unsigned kUpperBuses = 12;
  static constexpr unsigned kBassKeys = 12;
  static constexpr unsigned kRoundCircuits = 6;
  // The round ladder's gain at 0 Hz: 15 kOhm load over 143 kOhm in all.
  static constexpr float kRoundDcGain = 0.10489511f;

  explicit CompactOrgan(float sample_rate);

  Manual& upper() { return upper_; }
  const Manual& upper() const { return upper_; }
  Manual& bass() { return bass_; }
  const Manual& bass() const { return bass_; }

  // Releases every held key, the upper manual's first, then the bass's.
  void all_keys_off(const ClickParams& click) {
    upper_.all_keys_off(click);
    bass_.all_keys_off(click);
  }

  // Works out what the voicing takes from a settings record (the smoothing
  // targets, trims, formant tunings, the bass filter); nothing is done again
  // while the record stays the same. The knee lever is left out: the voice
  // reads it every sample. Changes no sound by itself.
  void prepare(const CompactSettings& settings);

  // Contacts, busbars and voicing for one sample; the mono voice before the
  // swell. `settings` is the record given to prepare() last, with this
  // sample's knee lever.
  float render(const CompactSettings& settings, fernhook::synthesis::ToneGenerator& tones);

  // The voicing alone, from this sample's bus values and upper keys-down
  // count: prepare() with the settings, then voice_prepared().
  float voice(const CompactSettings& settings, const std::array<float, kUpperBuses>& upper,
              float bass, std::uint32_t upper_keys_down) {
    prepare(settings);
    return voice_prepared(settings.knee_lever, upper, bass, upper_keys_down);
  }
  // The voicing with the settings given to prepare() last and a knee lever.
  float voice_prepared(float knee_lever, const std::array<float, kUpperBuses>& upper, float bass,
                       std::uint32_t upper_keys_down);

  // Whether a run of samples may take render_run(): a manual sounds and no
  // contact of either moves, so the cell weights stand still.
  bool plays_still() const {
    return (upper_.sounding() || bass_.sounding()) && upper_.active_count() == 0 && bass_.active_count() == 0;
  }
  // render() for `n` samples (at most the run's length) whose tone values
  // the run holds, row by row, while plays_still(): the same voices.
  void render_run(const CompactSettings& settings, const fernhook::synthesis::ToneRun& run, std::size_t n,
                  float* out);

  // For manuals that do not sound: whether the voicing rests so that its
  // voice at this knee lever is 0 and changes nothing, as render() would find
  // (the render can then be left out).
  bool rests_silent(float knee_lever) const {
    return resting_ && last_keys_down_ == 0 && knee_lever == last_knee_lever_;
  }

  void silence();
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
  float booster_amount() const { return gains_[kBooster]; }
  float key_count_gain() const { return gains_[kKeyCountLevel]; }

 private:
  // The smoothed values, side by side so that one step moves them all: the
  // round gains G16, G8, G4, the sharp routes' gains (Oboe 8', Piccolo 4',
  // Trumpet 8', Strings 16', Strings 8', Strings 4'), the Booster amount, the
  // three formant gains, the bass gain and the key-count level (the last entry
  // only pads the vectors).
  enum Gain : std::size_t {
    kRound = 0,
    kSharp = 3,
    kBooster = 9,
    kFormant = 10,
    kBassGain = 13,
    kKeyCountLevel = 14,
    kGainCount = 16
  };
  using Gains = std::array<float, kGainCount>;

  using RoundBank = RcBank<3, kRoundCircuits>;

  // What the voicing takes from one settings record besides its gain targets.
  struct Targets {
    alignas(16) RoundBank::Samples trims{};  // one per circuit, 0 past the last
    alignas(16) std::array<float, 4> formant_q{1.0f, 1.0f, 1.0f, 1.0f};  // the last lane holds no formant
    std::array<float, 3> formant_hz{};  // limited to 0.45 of the rate
    std::array<float, 3> formant_damping{};
    float round_gain = 1.0f;
    float bass_coef = 0.0f;
    float output = 0.02f;
    bool mtb_on = false;
    bool all_booster = false;
    float booster_sharpness = 0.0f;  // limited to 0..1
    float knee_weight = 0.0f;        // limited to 0..1
    float key_count_amount = 0.0f;
  };

  float voice_step(float knee_lever, const std::array<float, kUpperBuses>& upper, float bass,
                   std::uint32_t upper_keys_down);
  // One smoothing step of the moving gains (out of line: a settled voice
  // only tests for it).
  [[gnu::noinline]] void smooth_gains();
  void clear_filters();
  void set_round_scale(float scale);
  float booster_target(float knee_lever) const;

  Manual upper_;
  Manual bass_;
  // The round circuits' wiring and derived fields; the bank runs them.
  std::array<RcNetwork<3>, kRoundCircuits> round_;
  RoundBank round_bank_;
  float cached_round_scale_ = 1.0f;
  float sample_rate_;     // the running rate, Hz
  float time_step_;       // seconds a sample, the contacts' step
  float smoothing_coef_;  // the gains' 10 ms one-pole coefficient
  float booster_coef_;
  Gains gains_{};  // the bass gain and the key-count level start at 1 (constructor)
  SvfBank3 formants_;
  OnePole booster_lowpass_;
  OnePole bass_lowpass_;

  bool prepared_ = false;
  CompactSettings prepared_settings_;  // knee lever at 0
  Targets targets_;
  Gains gain_targets_{};
  CachedKeyCountLevel key_count_cache_;
  // What the key-count and Booster targets were last set for (none yet).
  static constexpr std::uint32_t kNoKeys = ~std::uint32_t{0};
  std::uint32_t last_keys_down_ = kNoKeys;
  float last_knee_lever_ = 0.0f;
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
