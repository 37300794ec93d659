#pragma once
// A circular sample buffer with integer and four-point fractional reads: the
// building block of every delay-based effect of the rack. Its length is fixed
// at construction (main thread); writes, reads and clears never allocate.

#include <cstddef>
#include <vector>

namespace fernhook::effects {

class DelayLine {
 public:
  // Shortest line: a cubic read needs four neighbouring samples.
  static constexpr std::size_t kMinLength = 4;

  // A silent line of `length` samples (at least kMinLength).
  explicit DelayLine(std::size_t length);

  // Stores v at the write position and advances it, wrapping at the end.
  void write(float v) {
    buffer_[write_pos_] = v;
    if (++write_pos_ == buffer_.size()) write_pos_ = 0;
  }

  // All samples 0, write position 0.
  void clear();

  // The element `k` places behind the write position, (write position - k)
  // modulo the length. Read before this sample's write it is the input k
  // samples old; k = 1 after a write is the sample just written.
  float read(std::size_t k) const {
    const std::size_t n = buffer_.size();
    if (k >= n) k %= n;  // a division only for reads beyond the line
    return buffer_[write_pos_ >= k ? write_pos_ - k : write_pos_ + n - k];
  }

  // The signal `delay` samples before the most recently written sample, by
  // Lagrange interpolation through the four samples around it. The delay is
  // held to 1 .. length - 3 (NaN reads as 1), so every read stays inside.
  float read_cubic(float delay) const;

  std::size_t size() const { return buffer_.size(); }
  std::size_t write_pos() const { return write_pos_; }

 private:
  std::vector<float> buffer_;
  std::size_t write_pos_ = 0;
};

}  // namespace fernhook::effects
