#include "fernhook/effects/svf_filter.h"

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

namespace {

// The held cutoff at a rate that is already the running rate.
float held_cutoff_at(float cutoff, float rate) {
  const float fc = cutoff >= 20.0f ? cutoff : 20.0f;  // NaN -> 20
  return fc > 0.45f * rate ? 0.45f * rate : fc;
}

}  // namespace

float svf_held_cutoff(float cutoff, float rate) { return held_cutoff_at(cutoff, running_rate(rate)); }

float svf_damping(float resonance) {
  float r = resonance > 0.0f ? resonance : 0.0f;  // NaN -> 0
  if (r > 0.99f) r = 0.99f;
  return 2.0f * (1.0f - r);
}

float SvfFilter::update(float x, float cutoff, float resonance, float rate) {
  rate = running_rate(rate);
  return svf_mode_tap(step_at(x, held_cutoff_at(cutoff, rate), rate, svf_damping(resonance)), mode);
}

}  // namespace fernhook::effects
