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
  zeroed_ = 0;
}

std::size_t DelayLine::tidy(std::size_t budget) {
  if (written_ >= length_) return 0;
  // Since forget() the writes have filled the store from 0 up to the write
  // position; the places further behind it are the top of the store, from
  // its end down: place k behind the write position w lies at store size +
  // w - k. Those down to the zeroed part are zero already.
  const std::size_t n = std::min(budget, length_ - written_);
  const std::size_t end = buffer_.size() - zeroed_;
  std::fill(buffer_.begin() + std::ptrdiff_t(end - n), buffer_.begin() + std::ptrdiff_t(end), 0.0f);
  zeroed_ += n;
  written_ += n;
  return n;
}

}  // namespace fernhook::effects
