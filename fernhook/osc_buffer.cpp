#include "fernhook/osc_buffer.h"

namespace fernhook {

void OscBuffer::push(float x) {
  constexpr auto relaxed = std::memory_order_relaxed;
  const std::uint64_t write = write_pos_.load(relaxed);
  std::uint64_t trigger = trigger_pos_.load(relaxed);

  // A rising edge through 0.01 arms a trigger.
  if (trigger == kNoTrigger && last_sample_.load(relaxed) <= 0.0f && x > 0.01f) {
    trigger = write;
    trigger_pos_.store(trigger, relaxed);
  }
  last_sample_.store(x, relaxed);
  samples_[write & kMask].store(x, relaxed);
  const std::uint64_t next = write + 1;

  if (trigger != kNoTrigger && ((next - trigger) & kMask) >= kWindow) {
    // The window from the trigger on has been written: publish it.
    view_start_.store(trigger, relaxed);
    trigger_pos_.store(kNoTrigger, relaxed);
  } else if (((next - view_start_.load(relaxed)) & kMask) == kSize - 1) {
    // The writer is about to enter the published window: move the window to
    // the most recent samples instead.
    view_start_.store((write + kWindow + 1) & kMask, relaxed);
  }
  write_pos_.store(next & kMask, relaxed);
}

void OscBuffer::snapshot(std::span<float, kWindow> out) const {
  const std::uint64_t start = view_start_.load(std::memory_order_relaxed);
  for (std::uint64_t i = 0; i < kWindow; ++i) out[i] = samples_[(start + i) & kMask].load(std::memory_order_relaxed);
}

}  // namespace fernhook
