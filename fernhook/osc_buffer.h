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
  void push(float x) { push(std::span<const float>(&x, 1)); }
  // Audio thread: the samples of a run, one after another. A rising edge
  // through 0.01 arms a trigger; once the window from the trigger on has been
  // written it is published, and a writer about to enter the published window
  // moves it to the most recent samples instead.
  void push(std::span<const float> xs) {
    constexpr auto relaxed = std::memory_order_relaxed;
    std::uint64_t write = write_pos_;
    std::uint64_t trigger = trigger_pos_;
    float last = last_sample_;
    // The write positions at which the pending trigger's window is complete
    // (1023 samples after the trigger's) and at which the writer reaches the
    // position just before the published window; kSize where none is due.
    std::uint64_t publish_at = trigger == kNoTrigger ? kSize : (trigger + kWindow - 1) & kMask;
    std::uint64_t move_at = (view_start_.load(relaxed) + kSize - 2) & kMask;  // only this writer moves it
    for (const float x : xs) {
      if (x > 0.01f && last <= 0.0f && trigger == kNoTrigger) {
        trigger = write;
        publish_at = (write + kWindow - 1) & kMask;
      }
      last = x;
      samples_[write].store(x, relaxed);
      if (write == publish_at) {
        view_start_.store(trigger, relaxed);
        move_at = (trigger + kSize - 2) & kMask;
        trigger = kNoTrigger;
        publish_at = kSize;
      } else if (write == move_at) {
        const std::uint64_t view = (write + kWindow + 1) & kMask;
        view_start_.store(view, relaxed);
        move_at = (view + kSize - 2) & kMask;
      }
      write = (write + 1) & kMask;
    }
    write_pos_ = write;
    trigger_pos_ = trigger;
    last_sample_ = last;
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
