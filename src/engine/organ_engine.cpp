#include "src/engine/organ_engine.h"

#include <algorithm>
#include <cmath>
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
