#include "fernhook/effects/svf_filter.h"

#include "fernhook/effects/numeric.h"

namespace fernhook::effects {

SvfTaps SvfFilter::step(float x, float cutoff, float rate, float k) {
  // At rest with no input the filter stays at rest; the tangent can wait.
  if (x == 0.0f && s1 == 0.0f && s2 == 0.0f) return {};
  if (!std::isfinite(s1) || !std::isfinite(s2)) {
    s1 = 0.0f;
    s2 = 0.0f;
  }
  rate = running_rate(rate);
  if (!(cutoff == cached_cutoff) || !(rate == cached_rate)) {
    cached_cutoff = cutoff;
    cached_rate = rate;
    g = std::tan(cutoff * kPi / rate);
  }
  const float a1 = 1.0f / ((k + g) * g + 1.0f);
  const float a2 = g * a1;
  const float a3 = g * a2;
  const float d = x - s2;
  const float bp = a1 * s1 + a2 * d;
  const float lp = s2 + a2 * s1 + a3 * d;
  s1 = 2.0f * bp - s1;
  s2 = 2.0f * lp - s2;
  return {lp, bp, x - k * bp - lp};
}

float svf_held_cutoff(float cutoff, float rate) {
  rate = running_rate(rate);
  const float fc = cutoff >= 20.0f ? cutoff : 20.0f;  // NaN -> 20
  return fc > 0.45f * rate ? 0.45f * rate : fc;
}

float svf_damping(float resonance) {
  float r = resonance > 0.0f ? resonance : 0.0f;  // NaN -> 0
  if (r > 0.99f) r = 0.99f;
  return 2.0f * (1.0f - r);
}

float SvfFilter::update(float x, float cutoff, float resonance, float rate) {
  rate = running_rate(rate);
  const SvfTaps t = step(x, svf_held_cutoff(cutoff, rate), rate, svf_damping(resonance));
  switch (mode) {
    case FilterMode::Highpass: return t.hp;
    case FilterMode::Bandpass: return t.bp;
    case FilterMode::Notch: return t.lp + t.hp;
    case FilterMode::Lowpass: break;
  }
  return t.lp;
}

SvfTaps SvfFilter::butterworth(float x, float cutoff, float rate) {
  const float limit = 0.45f * (rate >= 1.0f ? rate : 1.0f);
  float fc = cutoff >= 20.0f ? cutoff : 20.0f;
  if (fc > limit) fc = limit;
  const SvfTaps t = step(x, fc, rate, kButterworthDamping);
  flush_tiny();
  return t;
}

void SvfFilter::flush_tiny() { flush_pair(s1, s2, 1e-24f); }

}  // namespace fernhook::effects
