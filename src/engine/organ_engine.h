#pragma once
// The organ engine: one tone generator shared by the two models, the Continental
// and the Compact, and what the per-sample render carries from one sample to the
// next (the tone settings last applied, the vibrato, the swell and the active
// model). Built, and allocating, on the main thread; everything else runs on the
// audio thread without allocating.

#include <cstdint>
#include <optional>

#include "fernhook/synthesis/tone_generator.h"
#include "src/engine/click_params.h"
#include "src/engine/compact_organ.h"
#include "src/engine/continental_organ.h"
#include "src/engine/organ_settings.h"
#include "src/engine/vibrato.h"

namespace tolvanel::engine {

class OrganEngine {
 public:
  static constexpr std::uint64_t kToneSeed = 0x746f6c76;  // "tolv"
  static constexpr std::uint8_t kContinental = 0;
  static constexpr std::uint8_t kCompact = 1;
  static constexpr std::uint8_t kNoModel = 2;

  explicit OrganEngine(float sample_rate);

  // Presses a key: the Continental manual (compact false, keys 0..60), the
  // Compact bass (compact and bass, keys 0..11) or the Compact upper manual
  // (keys 0..48). Keys outside the manual and keys already down are ignored.
  void key_down(bool compact, bool bass, std::uint64_t key, const ClickParams& click,
                float velocity);
  // Releases a key that is down; anything else is ignored.
  void key_up(bool compact, bool bass, std::uint64_t key, const ClickParams& click);

  // Silences both models at once and clears the vibrato; the tone generator runs
  // on, and the tone settings, swell and active model stay.
  void reset();

  // The organ signal of one sample: the settings applied, the model switched,
  // vibrato, tones, contacts, busbars, the active model's voicing, times the swell
  // gain for `expression` (controller 11, 0..1). This is what enters the effects.
  float render_voice(const EngineSettings& settings, float expression);
  // The same, with this sample's settings read from the parameter block; the mod
  // wheel is the Compact's knee lever.
  float render_voice(const params::TolvanelParams& params, float mod_wheel, float expression) {
    return render_voice(EngineSettings::from_params(params, mod_wheel), expression);
  }

  // render_voice in steps, for a caller whose settings stand still over many
  // samples: the tone settings and the voicing's preparation once, then the
  // voice of each sample (which is then render_voice without its first step).
  void apply_tone_settings(const ToneSettings& tone) { tones_.apply_settings(cached_tone_settings_, tone); }
  // Prepares the voicing of the model the record selects (the model's
  // prepare()); the other model is left as it is.
  void prepare_voicing(const OrganSettings& organ);
  float render_prepared_voice(const EngineSettings& settings, float expression);

  // The releases of a change of model before its first sample: every held
  // key of both models is let go, as the process loop's sync does when the
  // model parameter has changed to `compact`.
  void release_for_model_change(bool compact, const ClickParams& click);

  // The steps of render_voice, for the render and for tests.
  void switch_model(bool compact);
  float vibrato_step(float rate_hz, float depth_cents, bool on);
  float swell_step(float expression);

  ContinentalOrgan& continental() { return continental_; }
  const ContinentalOrgan& continental() const { return continental_; }
  CompactOrgan& compact() { return compact_; }
  const CompactOrgan& compact() const { return compact_; }
  fernhook::synthesis::ToneGenerator& tone_generator() { return tones_; }
  const fernhook::synthesis::ToneGenerator& tone_generator() const { return tones_; }

  const std::optional<ToneSettings>& cached_tone_settings() const { return cached_tone_settings_; }
  double vibrato_phase() const { return vibrato_.phase(); }
  float vibrato_level() const { return vibrato_.level(); }
  float sample_rate() const { return sample_rate_; }
  float swell_gain() const { return swell_gain_; }
  float coef_5ms() const { return coef_5ms_; }
  std::uint8_t active_model() const { return active_model_; }

 private:
  Manual* manual_for(bool compact, bool bass);

  fernhook::synthesis::ToneGenerator tones_;
  ContinentalOrgan continental_;
  CompactOrgan compact_;
  std::optional<ToneSettings> cached_tone_settings_;
  Vibrato vibrato_;
  float sample_rate_;
  float swell_gain_ = 1.0f;
  float coef_5ms_;
  std::uint8_t active_model_ = kNoModel;
  float cached_expression_;
  float swell_target_ = 1.0f;
};

}  // namespace tolvanel::engine
