#pragma once
// A circular sample buffer with integer and four-point fractional reads: the
// building block of every delay-based effect of the rack. Its length is fixed
// at construction (main thread); writes, reads and clears never allocate.
// The samples live in a power-of-two store at least that long, so positions
// wrap with a mask; what a read answers depends only on the line's length.

#include <cstddef>
#include <vector>

namespace fernhook::effects {

class DelayLine {
 public:
  // Shortest line: a cubic read needs four neighbouring samples.
  static constexpr std::size_t kMinLength = 4;

  // A silent line of `length` samples (at least kMinLength).
  explicit DelayLine(std::size_t length);

  // Stores v at the write position and advances it.
  void write(float v) {
    buffer_[write_pos_] = v;
    write_pos_ = (write_pos_ + 1) & mask_;
  }

  // All samples 0, write position 0.
  void clear();

  // The element `k` places behind the write position, for k up to the
  // length. Read before this sample's write it is the input k samples old;
  // k = 1 after a write is the sample just written, k = length the oldest.
  float read(std::size_t k) const { return buffer_[(write_pos_ - k) & mask_]; }

  // The signal `delay` samples before the most recently written sample, by
  // Lagrange interpolation through the four samples around it. The delay is
  // held to 1 .. length - 3 (NaN reads as 1), so every read stays inside.
  float read_cubic(float delay) const;

  std::size_t size() const { return length_; }
  std::size_t write_pos() const { return write_pos_; }

 private:
  std::vector<float> buffer_;
  std::size_t length_;
  std::size_t mask_;
  std::size_t write_pos_ = 0;
};

}  // namespace fernhook::effects
