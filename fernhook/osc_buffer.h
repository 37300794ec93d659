#pragma once
// The oscilloscope ring: the render pushes every output sample; the editor
// copies a window of 1024 samples that starts at a rising edge whenever the
// signal has one. Lock-free: one writer (the audio thread), any reader.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace fernhook {

class OscBuffer {
 public:
  static constexpr std::uint64_t kSize = 2048;
  static constexpr std::uint64_t kMask = kSize - 1;
  static constexpr std::uint64_t kWindow = 1024;
  static constexpr std::uint64_t kNoTrigger = ~std::uint64_t{0};

  // Audio thread: one sample per output sample.
  void push(float x);
  // Editor: copies the published window, oldest first.
  void snapshot(std::span<float, kWindow> out) const;

 private:
  std::array<std::atomic<float>, kSize> samples_{};
  std::atomic<std::uint64_t> write_pos_{0};
  std::atomic<std::uint64_t> view_start_{0};
  std::atomic<std::uint64_t> trigger_pos_{kNoTrigger};
  std::atomic<float> last_sample_{0.0f};
};

}  // namespace fernhook
