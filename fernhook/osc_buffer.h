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
  void push(float x) {
    constexpr auto relaxed = std::memory_order_relaxed;
    const std::uint64_t write = write_pos_;
    // A rising edge through 0.01 arms a trigger.
    if (trigger_pos_ == kNoTrigger && last_sample_ <= 0.0f && x > 0.01f) trigger_pos_ = write;
    last_sample_ = x;
    samples_[write & kMask].store(x, relaxed);
    const std::uint64_t next = write + 1;
    if (trigger_pos_ != kNoTrigger && ((next - trigger_pos_) & kMask) >= kWindow) {
      // The window from the trigger on has been written: publish it.
      view_start_.store(trigger_pos_, relaxed);
      trigger_pos_ = kNoTrigger;
    } else if (((next - view_start_.load(relaxed)) & kMask) == kSize - 1) {
      // The writer is about to enter the published window: move the window to
      // the most recent samples instead.
      view_start_.store((write + kWindow + 1) & kMask, relaxed);
    }
    write_pos_ = next & kMask;
  }
  // Editor: copies the published window, oldest first.
  void snapshot(std::span<float, kWindow> out) const;

 private:
  // Shared with the editor: the samples and where the published window starts.
  std::array<std::atomic<float>, kSize> samples_{};
  std::atomic<std::uint64_t> view_start_{0};
  // The writer's own.
  std::uint64_t write_pos_ = 0;
  std::uint64_t trigger_pos_ = kNoTrigger;
  float last_sample_ = 0.0f;
};

}  // namespace fernhook
