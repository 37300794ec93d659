#include "src/engine/organ_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fernhook/effects/numeric.h"
#include "src/engine/smooth_toward.h"

namespace tolvanel::engine {
namespace {

using fernhook::effects::running_rate;
using fernhook::effects::time_constant_coef;

// The swell pedal spans 40 dB: 0 gives -40 dB (never silence), 1 gives 0 dB.
float swell_target(float expression) {
  if (!std::isfinite(expression)) return 1.0f;
  return std::pow(10.0f, -40.0f * (1.0f - std::clamp(expression, 0.0f, 1.0f)) / 20.0f);
}

}  // namespace

OrganEngine::OrganEngine(float sample_rate)
    : tones_(fernhook::synthesis::kToneGeneratorConfig, kToneSeed, running_rate(sample_rate)),
      continental_(running_rate(sample_rate)),
      compact_(running_rate(sample_rate)),
      vibrato_(running_rate(sample_rate)),
      sample_rate_(running_rate(sample_rate)),
      coef_5ms_(time_constant_coef(0.005f, sample_rate_)),
      cached_expression_(std::numeric_limits<float>::quiet_NaN()) {}

Manual* OrganEngine::manual_for(bool compact, bool bass) {
  if (!compact) return &continental_.manual();
  return bass ? &compact_.bass() : &compact_.upper();
}

void OrganEngine::key_down(bool compact, bool bass, std::uint64_t key, const ClickParams& click,
                           float velocity) {
  Manual* m = manual_for(compact, bass);
  if (key >= m->key_count()) return;
  m->key_down(static_cast<unsigned>(key), click, velocity);
}

void OrganEngine::key_up(bool compact, bool bass, std::uint64_t key, const ClickParams& click) {
  Manual* m = manual_for(compact, bass);
  if (key >= m->key_count()) return;
  m->key_up(static_cast<unsigned>(key), click);
}

void OrganEngine::reset() {
  continental_.reset();
  compact_.reset();
  vibrato_.reset();
}

void OrganEngine::release_for_model_change(bool compact, const ClickParams& click) {
  // The model that sounds now goes silent at the first sample of the other
  // (switch_model): its keys are let go without setting their contacts in
  // motion, which that silence would undo.
  if (active_model_ == kContinental && compact) {
    continental_.manual().all_keys_off_unheard(click);
  } else {
    continental_.all_keys_off(click);
  }
  if (active_model_ == kCompact && !compact) {
    compact_.upper().all_keys_off_unheard(click);
    compact_.bass().all_keys_off_unheard(click);
  } else {
    compact_.all_keys_off(click);
  }
}

void OrganEngine::switch_model(bool compact) {
  const std::uint8_t next = compact ? kCompact : kContinental;
  if (active_model_ == kNoModel) {
    active_model_ = next;
    return;
  }
  if (active_model_ == next) return;
  // The leaving model goes silent at once rather than through its release timing.
  if (active_model_ == kContinental) {
    continental_.silence();
  } else {
    compact_.silence();
  }
  active_model_ = next;
}

void OrganEngine::render_silent_voices(const EngineSettings& settings, float expression, float* out,
                                       std::size_t n) {
  const VibratoSettings& v = settings.vibrato;
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> offsets;
  for (std::size_t done = 0; done < n; done += kChunk) {
    const std::size_t m = std::min(kChunk, n - done);
    if (!v.on && vibrato_.level() == 0.0f) {
      // Off and faded out, the vibrato steps to 0 and stays.
      std::fill_n(offsets.begin(), m, 0.0f);
    } else {
      for (std::size_t k = 0; k < m; ++k) offsets[k] = vibrato_step(v.rate_hz, v.depth_cents, v.on);
    }
    tones_.tick_run(offsets.data(), m);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const float before = swell_gain_;
    swell_step(expression);
    // A step that leaves the gain as it was does so for every step after it.
    if (std::bit_cast<std::uint32_t>(swell_gain_) == std::bit_cast<std::uint32_t>(before)) break;
  }
  std::fill_n(out, n, 0.0f);
}

void OrganEngine::render_prepared_voices(const EngineSettings& settings, float expression, float* out,
                                         std::size_t n) {
  using fernhook::synthesis::kToneRunLength;
  using fernhook::synthesis::ToneMask;
  const auto* compact = std::get_if<CompactSettings>(&settings.organ.model);
  if (!(compact != nullptr ? compact_.plays_still() : continental_.plays_still())) {
    for (std::size_t k = 0; k < n; ++k) out[k] = render_prepared_voice(settings, expression);
    return;
  }
  // With the weights, the tones each manual's sums read stand still. Each
  // sample reads them as the sample-by-sample render does (a manual that
  // does not sound reads none), into the run's row of that sample.
  const ToneMask upper = compact != nullptr ? compact_.upper().live_tone_mask() : continental_.manual().live_tone_mask();
  const ToneMask bass = compact != nullptr ? compact_.bass().live_tone_mask() : ToneMask{0, 0};
  const ToneSpan upper_span = tone_span(upper);
  const ToneSpan bass_span = tone_span(bass);
  const VibratoSettings& v = settings.vibrato;
  for (std::size_t done = 0; done < n; done += kToneRunLength) {
    const std::size_t m = std::min(kToneRunLength, n - done);
    for (std::size_t k = 0; k < m; ++k) {
      tones_.tick(vibrato_step(v.rate_hz, v.depth_cents, v.on));
      if (upper_span.count != 0) upper_span.copy(tones_.values(upper), tone_run_.rows[k]);
      if (bass_span.count != 0) bass_span.copy(tones_.values(bass), tone_run_.rows[k]);
    }
    if (compact != nullptr) {
      compact_.render_run(*compact, tone_run_, m, out + done);
    } else {
      continental_.render_run(tone_run_, m, out + done);
    }
    for (std::size_t k = 0; k < m; ++k) out[done + k] = out[done + k] * swell_step(expression);
  }
}

OrganEngine::ToneSpan OrganEngine::tone_span(const fernhook::synthesis::ToneMask& mask) {
  // The groups of four that hold the mask's lowest to its highest tone; the
  // sums read nothing else that weighs anything.
  if ((mask[0] | mask[1]) == 0) return {};
  const std::size_t lowest = mask[0] != 0 ? std::size_t(std::countr_zero(mask[0])) : 64 + std::size_t(std::countr_zero(mask[1]));
  const std::size_t highest =
      mask[1] != 0 ? 127 - std::size_t(std::countl_zero(mask[1])) : 63 - std::size_t(std::countl_zero(mask[0]));
  const std::size_t from = lowest & ~std::size_t(3);
  const std::size_t to = std::min((highest + 4) & ~std::size_t(3), fernhook::synthesis::kToneCount);
  return {from, to - from};
}

void OrganEngine::set_swell_target(float expression) {
  cached_expression_ = expression;
  swell_target_ = swell_target(expression);
}

void OrganEngine::prepare_voicing(const OrganSettings& organ) {
  if (const auto* compact = std::get_if<CompactSettings>(&organ.model)) {
    compact_.prepare(*compact);
  } else {
    continental_.prepare(std::get<ContinentalSettings>(organ.model));
  }
}

}  // namespace tolvanel::engine
