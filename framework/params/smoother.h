#pragma once
// Per-sample smoothing of a parameter's value toward its latest target.
//
// Every cell is atomic: targets are set from whichever thread changes the value
// (host automation on the audio thread, state loads on the main thread, edits on
// the editor thread) while only the audio thread advances the smoother.

#include <atomic>
#include <cstdint>

namespace framework {

enum class SmoothingStyle : std::uint8_t {
  None,         // jumps to the target
  Linear,       // equal steps
  Logarithmic,  // equal ratios; for gains and frequencies (values must stay > 0)
};

struct Smoothing {
  SmoothingStyle style = SmoothingStyle::None;
  float time_ms = 0.0f;

  static constexpr Smoothing none() { return {}; }
  static constexpr Smoothing linear(float ms) { return {SmoothingStyle::Linear, ms}; }
  static constexpr Smoothing logarithmic(float ms) { return {SmoothingStyle::Logarithmic, ms}; }
};

class Smoother {
 public:
  explicit Smoother(Smoothing smoothing = {}) : smoothing_(smoothing) {}
  Smoother(const Smoother&) = delete;
  Smoother& operator=(const Smoother&) = delete;

  Smoothing smoothing() const { return smoothing_; }

  // Starts a ramp from the current value to `target`, over the smoothing time at
  // `sample_rate`.
  void set_target(float sample_rate, float target);
  // Jumps to `value` with no ramp.
  void reset(float value);

  // Advances one sample and answers the new value. Audio thread only.
  float next() {
    // Most parameters stand still most of the time: that case stays inline.
    if (steps_left_.load(std::memory_order_relaxed) <= 0) return target_.load(std::memory_order_relaxed);
    return next_step();
  }
  // The value the last call to next() answered (or the reset value).
  float current() const { return current_.load(std::memory_order_relaxed); }
  float target() const { return target_.load(std::memory_order_relaxed); }
  std::int32_t steps_left() const { return steps_left_.load(std::memory_order_relaxed); }
  bool is_smoothing() const { return steps_left() > 0; }

 private:
  float next_step();

  Smoothing smoothing_;
  std::atomic<std::int32_t> steps_left_{0};
  std::atomic<double> step_{0.0};
  std::atomic<float> current_{0.0f};
  std::atomic<float> target_{0.0f};
};

}  // namespace framework
