#include "fernhook/effects/delay_line.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace fernhook::effects {

DelayLine::DelayLine(std::size_t length)
    : buffer_(std::bit_ceil(std::max(length, kMinLength)), 0.0f),
      length_(std::max(length, kMinLength)),
      longest_read_(float(length_ - 3)),
      mask_(buffer_.size() - 1),
      written_(length_) {}

void DelayLine::clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  write_pos_ = 0;
  written_ = length_;
}

}  // namespace fernhook::effects
