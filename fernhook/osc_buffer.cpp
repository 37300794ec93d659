/*
 * Copies the published oscilloscope window out of the ring, oldest sample first, wrapping indices
 * through kMask.
 */
#include "fernhook/osc_buffer.h"

namespace fernhook {

void OscBuffer::snapshot(std::span<float, kWindow> out) const {
  const std::uint64_t start = view_start_.load(std::memory_order_relaxed);
  for (std::uint64_t i = 0; i < kWindow; ++i) out[i] = samples_[(start + i) & kMask].load(std::memory_order_relaxed);
}

}  // namespace fernhook
