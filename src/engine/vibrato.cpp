/*
 * Turns the switch, rate and depth into a per-sample relative pitch offset. The level eases toward
 * on or off with its own coefficient, the phase wraps within 0..1, and a sine is scaled by the
 * depth ratio and the level.
 */
#include "src/engine/vibrato.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fernhook/effects/numeric.h"

namespace tolvanel::engine {

Vibrato::Vibrato(float sample_rate) {
  const float fs = fernhook::effects::running_rate(sample_rate);
  sample_rate_ = fs;
  coef_in_ = fernhook::effects::time_constant_coef(0.005f, fs);
  coef_out_ = fernhook::effects::time_constant_coef(0.010f, fs);
}

float Vibrato::fade_step(float rate_hz, float depth_cents, bool on, float headroom) {
  const float target = on ? 1.0f : 0.0f;
  level_ = level_ + (on ? coef_in_ : coef_out_) * (target - level_);
  if (std::fabs(target - level_) < 1e-6f) level_ = target;
  if (level_ == 0.0f) {
    phase_ = 0.0;
    return 0.0f;
  }
  // The negated compare treats the initial NaN cache as a change, so the first call computes
  // increment_; a rate that is not finite falls back to 4.5 Hz.
  if (!(rate_hz == cached_rate_)) {
    cached_rate_ = rate_hz;
    const double rate = std::isfinite(rate_hz) ? std::clamp(rate_hz, 0.5f, 12.0f) : 4.5;
    increment_ = rate / sample_rate_;
  }
  phase_ += increment_;
  if (phase_ >= 1.0) phase_ -= 1.0;
  if (!(depth_cents == cached_depth_)) {
    cached_depth_ = depth_cents;
    const float depth = std::isfinite(depth_cents) ? std::clamp(depth_cents, 0.0f, 100.0f) : 0.0f;
    // Example: 6.8 cents gives 2^(6.8 / 1200) - 1, about 0.0039, the peak relative offset at full
    // level.
    depth_ratio_ = std::exp2(static_cast<double>(depth) / 1200.0) - 1.0;
  }
  float offset = static_cast<float>(depth_ratio_ * static_cast<double>(level_) *
                                    std::sin(2.0 * std::numbers::pi * phase_));
  if (!std::isfinite(offset)) return 0.0f;
  return std::clamp(offset, -headroom, headroom);
}

}  // namespace tolvanel::engine
