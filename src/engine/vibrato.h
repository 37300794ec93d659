#pragma once
// The organ's vibrato: one sine LFO that bends every master oscillator by the
// same ratio, faded in (5 ms) and out (10 ms) by its switch.

#include <limits>

namespace tolvanel::engine {

class Vibrato {
 public:
  explicit Vibrato(float sample_rate = 48000.0f);

  // Advances one sample; answers the relative pitch offset, limited to
  // -headroom..+headroom (0 when not finite).
  float step(float rate_hz, float depth_cents, bool on, float headroom) {
    // Off and faded out: the fade step would leave the level at 0 and the
    // phase at 0, where the fade-out left it, so nothing can change.
    if (!on && level_ == 0.0f) return 0.0f;
    return fade_step(rate_hz, depth_cents, on, headroom);
  }

  void reset() {
    phase_ = 0.0;
    level_ = 0.0f;
  }

  double phase() const { return phase_; }
  float level() const { return level_; }

 private:
  // step() while the vibrato is on or fading.
  float fade_step(float rate_hz, float depth_cents, bool on, float headroom);

  double sample_rate_;
  float coef_in_;   // 5 ms fade-in
  float coef_out_;  // 10 ms fade-out
  double phase_ = 0.0;
  float level_ = 0.0f;
  float cached_rate_ = std::numeric_limits<float>::quiet_NaN();
  double increment_ = 0.0;  // the phase step of the cached rate: rate / sample_rate
  float cached_depth_ = std::numeric_limits<float>::quiet_NaN();  // as given, before its clamp
  double depth_ratio_ = 0.0;  // 2^(clamped depth / 1200) - 1
};

}  // namespace tolvanel::engine
