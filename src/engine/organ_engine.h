#pragma once
// The organ engine: one tone generator shared by the two models, the Continental
// and the Compact, and what the per-sample render carries from one sample to the
// next (the tone settings last applied, the vibrato, the swell and the active
// model). Built, and allocating, on the main thread; everything else runs on the
// audio thread without allocating.

#include <cstdint>
#include <cstring>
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
  float render_voice(const EngineSettings& settings, float expression) {
    prepare(settings);
    return render_prepared_voice(settings, expression);
  }
  // The same, with this sample's settings read from the parameter block; the mod
  // wheel is the Compact's knee lever.
  float render_voice(const params::TolvanelParams& params, float mod_wheel, float expression) {
    return render_voice(EngineSettings::from_params(params, mod_wheel), expression);
  }

  // render_voice in steps, for a caller whose settings stand still over many
  // samples: prepare() once, then the voice of each sample (which is then
  // render_voice without its first steps). A caller that renders no sample
  // after it says so: the model switch waits for the first sample rendered, so
  // a change undone before any sample leaves the released keys to their
  // release.
  void prepare(const EngineSettings& settings, bool renders = true) {
    apply_tone_settings(settings.tone);
    if (renders) switch_model(settings.organ.is_compact());
    prepare_voicing(settings.organ);
  }
  void apply_tone_settings(const ToneSettings& tone) { tones_.apply_settings(cached_tone_settings_, tone); }
  // Prepares the voicing of the model the record selects (the model's
  // prepare()); the other model is left as it is.
  void prepare_voicing(const OrganSettings& organ);
  // Vibrato, tones, contacts, busbars and voicing of the model `settings`
  // selects, which prepare() has made the active one. A model that rests in
  // silence (nothing sounds, every filter and gain stands still) is not
  // voiced: its voice is 0.
  float render_prepared_voice(const EngineSettings& settings, float expression) {
    const VibratoSettings& v = settings.vibrato;
    const auto* compact = std::get_if<CompactSettings>(&settings.organ.model);
    // The tones are heard only while a contact of the active model may sound.
    const bool heard =
        compact != nullptr ? compact_.upper().sounding() || compact_.bass().sounding() : continental_.manual().sounding();
    tones_.tick(vibrato_step(v.rate_hz, v.depth_cents, v.on));
    float voice = 0.0f;
    if (compact != nullptr) {
      if (heard || !compact_.rests_silent(compact->knee_lever)) voice = compact_.render(*compact, tones_);
    } else if (heard || !continental_.rests_silent()) {
      voice = continental_.render(std::get<ContinentalSettings>(settings.organ.model), tones_);
    }
    return voice * swell_step(expression);
  }

  // render_prepared_voice for `n` samples into `out`, all with the same
  // settings and expression and no key struck among them. While the active
  // model sounds with every contact at rest, the samples go through the
  // tones, then the bus sums of a whole run at once, then the voicing; the
  // voices are the same.
  void render_prepared_voices(const EngineSettings& settings, float expression, float* out, std::size_t n);

  // Whether render_prepared_voice would leave the voicing out: the active
  // model sounds nowhere and rests. Only a key, a setting or the knee lever
  // can end that.
  bool rests_silent(const EngineSettings& settings) const {
    if (const auto* compact = std::get_if<CompactSettings>(&settings.organ.model)) {
      return !compact_.upper().sounding() && !compact_.bass().sounding() && compact_.rests_silent(compact->knee_lever);
    }
    return !continental_.manual().sounding() && continental_.rests_silent();
  }
  // render_prepared_voice where rests_silent() holds: the vibrato, the tones
  // and the swell step, and the voice is 0.
  float render_silent_voice(const EngineSettings& settings, float expression) {
    const VibratoSettings& v = settings.vibrato;
    tones_.tick(vibrato_step(v.rate_hz, v.depth_cents, v.on));
    swell_step(expression);
    return 0.0f;
  }
  // The same for `n` samples into `out`: the vibrato's steps, then the ticks
  // in one go, then the swell's steps.
  void render_silent_voices(const EngineSettings& settings, float expression, float* out, std::size_t n);

  // The releases of a change of model before its first sample: every held
  // key of both models is let go, as the process loop's sync does when the
  // model parameter has changed to `compact`.
  void release_for_model_change(bool compact, const ClickParams& click);

  // The steps of render_voice, for the render and for tests.
  void switch_model(bool compact);
  float vibrato_step(float rate_hz, float depth_cents, bool on) {
    return vibrato_.step(rate_hz, depth_cents, on, tones_.headroom());
  }
  float swell_step(float expression) {
    if (!(expression == cached_expression_)) set_swell_target(expression);
    swell_gain_ = swell_gain_ + (swell_target_ - swell_gain_) * coef_5ms_;
    return swell_gain_;
  }

  ContinentalOrgan& continental() { return continental_; }
  const ContinentalOrgan& continental() const { return continental_; }
  CompactOrgan& compact() { return compact_; }
  const CompactOrgan& compact() const { return compact_; }
  fernhook::synthesis::ToneGenerator& tone_generator() { return tones_; }
  const fernhook::synthesis::ToneGenerator& tone_generator() const { return tones_; }

  double vibrato_phase() const { return vibrato_.phase(); }
  float vibrato_level() const { return vibrato_.level(); }
  float sample_rate() const { return sample_rate_; }
  float swell_gain() const { return swell_gain_; }
  std::uint8_t active_model() const { return active_model_; }

 private:
  Manual* manual_for(bool compact, bool bass);
  void set_swell_target(float expression);

  // The tones a manual's bus sums read from each sample's values: `count`
  // from `from` on, copied into a row of the run.
  struct ToneSpan {
    std::size_t from = 0;
    std::size_t count = 0;
    void copy(const fernhook::synthesis::ToneValues& values, fernhook::synthesis::ToneValues& row) const {
      std::memcpy(row.data() + from, values.data() + from, count * sizeof(float));
    }
  };
  static ToneSpan tone_span(const fernhook::synthesis::ToneMask& mask);

  fernhook::synthesis::ToneGenerator tones_;
  fernhook::synthesis::ToneRun tone_run_;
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
