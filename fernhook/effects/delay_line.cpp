#include "fernhook/effects/delay_line.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace fernhook::effects {

DelayLine::DelayLine(std::size_t length)
    : buffer_(std::bit_ceil(std::max(length, kMinLength)), 0.0f),
      length_(std::max(length, kMinLength)),
      mask_(buffer_.size() - 1) {}

void DelayLine::clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  write_pos_ = 0;
}

float DelayLine::read_cubic(float delay) const {
  const float longest = float(length_ - 3);
  float d = delay >= 1.0f ? delay : 1.0f;  // NaN -> 1
  if (d > longest) d = longest;
  const std::size_t i = static_cast<std::size_t>(d);
  const float t = d - float(i);

  // y(k) is the sample written k steps before the most recent one, at
  // write_pos - 1 - k: y(i - 1) and the three before it.
  const std::size_t p = write_pos_ - i;
  const float ym1 = buffer_[p & mask_];
  const float y0 = buffer_[(p - 1) & mask_];
  const float y1 = buffer_[(p - 2) & mask_];
  const float y2 = buffer_[(p - 3) & mask_];

  const float tp1 = t + 1.0f;
  const float tm1 = t - 1.0f;
  const float tm2 = t - 2.0f;
  return -t * tm1 * tm2 / 6.0f * ym1 + tp1 * tm1 * tm2 / 2.0f * y0 - tp1 * t * tm2 / 2.0f * y1 +
         tp1 * t * tm1 / 6.0f * y2;
}

}  // namespace fernhook::effects
