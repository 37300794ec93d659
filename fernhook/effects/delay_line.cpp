#include "fernhook/effects/delay_line.h"

#include <algorithm>
#include <cmath>

namespace fernhook::effects {

DelayLine::DelayLine(std::size_t length) : buffer_(std::max(length, kMinLength), 0.0f) {}

void DelayLine::clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  write_pos_ = 0;
}

float DelayLine::read_cubic(float delay) const {
  const std::size_t n = buffer_.size();
  const float longest = float(n - 3);
  float d = delay >= 1.0f ? delay : 1.0f;  // NaN -> 1
  if (d > longest) d = longest;
  const std::size_t i = static_cast<std::size_t>(d);
  const float t = d - float(i);

  // y(k) is the sample written k steps before the most recent one, at
  // write_pos - 1 - k; start at y(i - 1) and walk back three more.
  std::size_t p = write_pos_ + n - i;  // write_pos - 1 - (i - 1), kept non-negative
  if (p >= n) p -= n;
  const auto back = [n](std::size_t q) { return q == 0 ? n - 1 : q - 1; };
  const float ym1 = buffer_[p];
  p = back(p);
  const float y0 = buffer_[p];
  p = back(p);
  const float y1 = buffer_[p];
  p = back(p);
  const float y2 = buffer_[p];

  const float tp1 = t + 1.0f;
  const float tm1 = t - 1.0f;
  const float tm2 = t - 2.0f;
  return -t * tm1 * tm2 / 6.0f * ym1 + tp1 * tm1 * tm2 / 2.0f * y0 - tp1 * t * tm2 / 2.0f * y1 +
         tp1 * t * tm1 / 6.0f * y2;
}

}  // namespace fernhook::effects
