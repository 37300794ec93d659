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

void DelayLine::read_tap_run(const CubicTap& tap, std::size_t n, float* out) const {
  // Sample k reads y(whole - 1 - k) .. y(whole + 2 - k) as they stand now:
  // the places whole - k .. whole + 3 - k behind the write position, which
  // lie side by side in a window of the n + 3 places whole + 3 - i behind it,
  // oldest (i = 0) first. The store holds that window itself unless it wraps
  // or some of its places still answer 0 to a settling read.
  std::array<float, kMaxRun + 3> copy;
  const std::size_t start = (write_pos_ - tap.whole - 3) & mask_;
  const float* window = buffer_.data() + start;
  if (!settled() || start + n + 2 > mask_) {
    for (std::size_t i = 0; i < n + 3; ++i) copy[i] = read_settling(tap.whole + 3 - i);
    window = copy.data();
  }
  const std::array<Float4, 4> w{splat<Float4>(tap.w[0]), splat<Float4>(tap.w[1]), splat<Float4>(tap.w[2]),
                                splat<Float4>(tap.w[3])};
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    fernhook::store(out + k, cubic_sum(w, load<Float4>(window + k + 3), load<Float4>(window + k + 2),
                                       load<Float4>(window + k + 1), load<Float4>(window + k)));
  }
  for (; k < n; ++k) out[k] = cubic_sum(tap.w, window[k + 3], window[k + 2], window[k + 1], window[k]);
}

void DelayLine::write_run(const float* v, std::size_t n) {
  const std::size_t first = std::min(n, buffer_.size() - write_pos_);
  std::copy_n(v, first, buffer_.begin() + std::ptrdiff_t(write_pos_));
  std::copy_n(v + first, n - first, buffer_.begin());
  write_pos_ = (write_pos_ + n) & mask_;
  written_ = std::min(written_ + n, length_);
}

}  // namespace fernhook::effects
