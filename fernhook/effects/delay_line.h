#pragma once
// A circular sample buffer with integer and four-point fractional reads: the
// building block of every delay-based effect of the rack. Its length is fixed
// at construction (main thread); writes, reads and clears never allocate.
// The samples live in a power-of-two store at least that long, so positions
// wrap with a mask; what a read answers depends only on the line's length.

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "fernhook/effects/kinds.h"
#include "fernhook/lanes.h"

namespace fernhook::effects {

// The Lagrange weights of a cubic read at fraction t past y(i): those of
// y(i - 1), y(i), y(i + 1) and y(i + 2), the third to be subtracted. T is a
// float, or a vector of floats for reads side by side, whose lanes take the
// same operations and so the same bits.
template <typename T>
[[gnu::always_inline]] inline std::array<T, 4> cubic_weights(T t) {
  const T tp1 = t + 1.0f;
  const T tm1 = t - 1.0f;
  const T tm2 = t - 2.0f;
  return {-t * tm1 * tm2 / 6.0f, tp1 * tm1 * tm2 * 0.5f, tp1 * t * tm2 * 0.5f, tp1 * t * tm1 / 6.0f};
}

// The read through those weights.
template <typename T>
[[gnu::always_inline]] inline T cubic_sum(const std::array<T, 4>& w, T ym1, T y0, T y1, T y2) {
  return w[0] * ym1 + w[1] * y0 - w[2] * y1 + w[3] * y2;
}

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

  // The n elements from k places behind the write position on toward it,
  // read(k), read(k - 1) .. read(k - n + 1), for n <= k: where they lie in
  // one piece in the store, else copied into `scratch` (n floats), for the
  // ring wraps inside them. For a run of n samples that each read at
  // distance k before their write, these are the run's reads, none of
  // which sees a write of the run.
  const float* run_reads(std::size_t k, std::size_t n, float* scratch) const {
    const std::size_t start = (write_pos_ - k) & mask_;
    const std::size_t to_end = buffer_.size() - start;
    if (n <= to_end) return buffer_.data() + start;
    std::copy(buffer_.data() + start, buffer_.data() + buffer_.size(), scratch);
    std::copy(buffer_.data(), buffer_.data() + (n - to_end), scratch + to_end);
    return scratch;
  }

  // The same silence without touching the store, for lines long enough that
  // zeroing them at once would cost a burst: the write position goes to 0
  // and, until the line has been written over its whole length, the places
  // not written since answer 0 to the settling reads below, as they would
  // after clear(). Until settled() the line is read and written only through
  // those (the plain reads would see the old samples, and the plain write
  // does not count).
  void forget() {
    write_pos_ = 0;
    written_ = 0;
    zeroed_ = 0;
  }
  // Every place a read can reach holds a sample written since the line was
  // last silenced (always so after construction and clear()).
  bool settled() const { return written_ >= length_; }
  void write_settling(float v) {
    write(v);
    if (written_ < length_) ++written_;
  }
  // Zeroes up to `budget` of the places a settling read still answers 0 for,
  // those furthest behind the write position first, so that they read as
  // they would after clear() and the line settles sooner; a line that is not
  // written on meanwhile settles once tidied over its length. Answers the
  // samples zeroed (0 for a settled line). The answers of every read stay
  // what they were.
  std::size_t tidy(std::size_t budget);
  // The same for all of them at once: the line is settled.
  void settle() { tidy(length_); }

  // The element `k` places behind the write position, for k up to the
  // length. Read before this sample's write it is the input k samples old;
  // k = 1 after a write is the sample just written, k = length the oldest.
  float read(std::size_t k) const { return buffer_[(write_pos_ - k) & mask_]; }

  // The signal `delay` samples before the most recently written sample, by
  // Lagrange interpolation through the four samples around it. The delay is
  // held to 1 .. length - 3 (NaN reads as 1), so every read stays inside.
  float read_cubic(float delay) const { return read_tap(cubic_tap(delay)); }

  // read_cubic in two halves, so that lines of one length read at one delay
  // work out the position and the weights once: where the read lies and the
  // four Lagrange weights, then the read of this line's samples there.
  struct CubicTap {
    std::size_t whole = 1;       // the held delay's whole samples
    std::array<float, 4> w{};  // weights of y(whole - 1) .. y(whole + 2)
  };
  CubicTap cubic_tap(float delay) const;
  float read_tap(const CubicTap& tap) const;

  // read(k), read_tap and read_cubic with the places not yet written answering 0.
  float read_settling(std::size_t k) const { return k - 1 < written_ ? read(k) : 0.0f; }
  float read_tap_settling(const CubicTap& tap) const;
  float read_cubic_settling(float delay) const { return read_tap_settling(cubic_tap(delay)); }

  // Reads for a run of samples made before any of the run's writes. A read
  // that sample k of the run (k writes from now) makes at `tap` takes only
  // places written before the run when tap.whole is above k; it then answers
  // what read_tap_settling answers now at the tap k places nearer, since
  // both the samples and the places that count as written move along with
  // the write position. On a settled line these are the plain reads.
  float read_tap_ahead(CubicTap tap, std::size_t k) const {
    tap.whole -= k;
    return read_tap_settling(tap);
  }
  // The reads of samples 0 .. n - 1 of the run at one tap, with tap.whole at
  // least n (and n at most kMaxRun): out[k] is read_tap_ahead(tap, k).
  void read_tap_run(const CubicTap& tap, std::size_t n, float* out) const;
  // n writes of v[0 .. n - 1] in turn, counted as write_settling counts
  // them (a settled line stays settled), for n up to the length.
  void write_run(const float* v, std::size_t n);

  std::size_t size() const { return length_; }
  // The longest delay a cubic read takes, length - 3.
  float longest_read() const { return longest_read_; }
  std::size_t write_pos() const { return write_pos_; }

  // The store, for code that reads or writes several lines side by side: the
  // element k places behind the write position is store()[(write_pos() - k) &
  // mask()], and a write stores at write_pos() and then calls advance().
  const float* store() const { return buffer_.data(); }
  float* store() { return buffer_.data(); }
  std::size_t mask() const { return mask_; }
  void advance() { write_pos_ = (write_pos_ + 1) & mask_; }

 private:
  std::vector<float> buffer_;
  std::size_t length_;
  float longest_read_;  // length - 3, the longest delay a cubic read takes
  std::size_t mask_;
  std::size_t write_pos_ = 0;
  // Places behind the write position that a settling read may take from
  // the store, up to the length: the samples written since forget(), and
  // beyond them the places tidy() has zeroed.
  std::size_t written_;
  std::size_t zeroed_ = 0;  // places tidy() has zeroed since forget(), at the top of the store
};

// Inline: every modulated delay reads several times a sample.
inline DelayLine::CubicTap DelayLine::cubic_tap(float delay) const {
  float d = delay >= 1.0f ? delay : 1.0f;  // NaN -> 1
  if (d > longest_read_) d = longest_read_;
  CubicTap tap;
  tap.whole = static_cast<std::size_t>(d);
  tap.w = cubic_weights(d - float(tap.whole));
  return tap;
}

inline float DelayLine::read_tap(const CubicTap& tap) const {
  // y(k) is the sample written k steps before the most recent one, at
  // write_pos - 1 - k: y(whole - 1) and the three before it.
  const std::size_t p = write_pos_ - tap.whole;
  const float ym1 = buffer_[p & mask_];
  const float y0 = buffer_[(p - 1) & mask_];
  const float y1 = buffer_[(p - 2) & mask_];
  const float y2 = buffer_[(p - 3) & mask_];
  return cubic_sum(tap.w, ym1, y0, y1, y2);
}

inline float DelayLine::read_tap_settling(const CubicTap& tap) const {
  // The four samples lie whole .. whole + 3 places behind the write position.
  if (tap.whole + 3 <= written_) return read_tap(tap);
  const std::size_t p = write_pos_ - tap.whole;
  const auto at = [&](std::size_t back) {
    return tap.whole + back - 1 < written_ ? buffer_[(p - back) & mask_] : 0.0f;
  };
  return cubic_sum(tap.w, at(0), at(1), at(2), at(3));
}

// Where cubic reads side by side lie, lane by lane as cubic_tap works it
// out: the delay held to 1 .. the lane's longest read (NaN reads as 1), its
// whole samples and the fraction past them.
struct CubicPlaces {
  Int4 whole;
  Float4 t;
};
[[gnu::always_inline]] inline CubicPlaces cubic_places(Float4 delay, Float4 longest) {
  Float4 d = delay >= 1.0f ? delay : splat<Float4>(1.0f);  // NaN -> 1
  d = d > longest ? longest : d;
  const Int4 whole = __builtin_convertvector(d, Int4);
  return {whole, d - __builtin_convertvector(whole, Float4)};
}

// Up to four cubic reads at once, lane j from lines[j] at delay[j] (a line
// may serve several lanes): read_cubic's operations lane by lane, so each
// lane answers what read_cubic answers. Lanes from N on answer 0.
//
// A lane may read its line as it stood age[j] writes ago (0: as it stands),
// so that code which writes a run of samples first can read for each sample
// of the run afterwards; the read answers as it did then as long as those
// writes left its four samples alone (delay + age + 3 within the length).
template <std::size_t N>
inline Float4 read_cubic_lanes(const std::array<const DelayLine*, N>& lines, Float4 delay, Int4 age = Int4{}) {
  static_assert(N >= 1 && N <= 4);
  Float4 longest = splat<Float4>(1.0f);
  for (std::size_t j = 0; j < N; ++j) longest[j] = lines[j]->longest_read();
  const auto [whole, t] = cubic_places(delay, longest);

  // Each lane's four samples y(i + 2), y(i + 1), y(i), y(i - 1) lie side by
  // side, oldest first, unless the ring wraps inside them: one load per lane,
  // then a transpose into one quad per sample.
  std::array<Float4, 4> rows{};
  for (std::size_t j = 0; j < N; ++j) {
    const DelayLine& line = *lines[j];
    const float* store = line.store();
    const std::size_t m = line.mask();
    const std::size_t q = (line.write_pos() - std::size_t(age[j]) - std::size_t(whole[j]) - 3) & m;
    rows[j] = q + 3 <= m ? load<Float4>(store + q)
                         : Float4{store[q], store[(q + 1) & m], store[(q + 2) & m], store[(q + 3) & m]};
  }
  const auto [y2, y1, y0, ym1] = transpose(rows);
  return cubic_sum(cubic_weights(t), ym1, y0, y1, y2);
}

// read_cubic_lanes for lines of one length that are written in step (the same
// write position, as the lines of a stereo effect are): the same answers, with
// the four read positions worked out side by side.
template <std::size_t N>
inline Float4 read_cubic_lanes_in_step(const std::array<const DelayLine*, N>& lines, Float4 delay, Int4 age = Int4{}) {
  static_assert(N >= 1 && N <= 4);
  const DelayLine& first = *lines[0];
  const std::size_t m = first.mask();
  if (m > 0x7fffffffu) return read_cubic_lanes<N>(lines, delay, age);  // positions beyond 32-bit lanes
  Float4 longest = splat<Float4>(first.longest_read());
  for (std::size_t j = N; j < 4; ++j) longest[j] = 1.0f;
  const auto [whole, t] = cubic_places(delay, longest);

  // Where each lane's four samples start, oldest first, in the lines' common
  // ring (modulo 2^32, which the mask keeps exact).
  const Int4 mask = Int4{} + std::int32_t(m);
  const Int4 q = (Int4{} + std::int32_t(first.write_pos() - 3) - age - whole) & mask;
  const Int4 wraps = q > mask - 3;
  std::array<Float4, 4> rows{};
  if ((sign_bits(wraps) & ((1u << N) - 1u)) == 0) {
    for (std::size_t j = 0; j < N; ++j) rows[j] = load<Float4>(lines[j]->store() + q[j]);
  } else {
    for (std::size_t j = 0; j < N; ++j) {
      const float* store = lines[j]->store();
      const std::size_t p = std::size_t(q[j]);
      rows[j] = Float4{store[p], store[(p + 1) & m], store[(p + 2) & m], store[(p + 3) & m]};
    }
  }
  const auto [y2, y1, y0, ym1] = transpose(rows);
  return cubic_sum(cubic_weights(t), ym1, y0, y1, y2);
}

// Four cubic reads of one line for four samples in a row, as a block step
// takes them: lane j reads at delay[j] the line as it stood age - j writes
// ago, as read_cubic_lanes_in_step answers for those ages (an age below 0
// reads the line as it will stand, from the samples it holds now). Lanes as
// many whole samples back as the first, a slow sweep's usual case, read one
// window of seven samples of the store, one place on from lane to lane: its
// four loads are the quads of y(i + 2) .. y(i - 1) as they stand.
[[gnu::always_inline]] inline Float4 read_cubic_over_time(const DelayLine& line, Float4 delay, std::int32_t age) {
  const auto [whole, t] = cubic_places(delay, splat<Float4>(line.longest_read()));
  const float* store = line.store();
  const std::size_t m = line.mask();
  const std::size_t q = (line.write_pos() - std::size_t(std::ptrdiff_t(age)) - std::size_t(whole[0]) - 3) & m;
  if (sign_bits(whole == (Int4{} + whole[0])) == 0xf && q + 6 <= m) {
    return cubic_sum(cubic_weights(t), load<Float4>(store + q + 3), load<Float4>(store + q + 2),
                     load<Float4>(store + q + 1), load<Float4>(store + q));
  }
  return read_cubic_lanes_in_step<4>({&line, &line, &line, &line}, delay, Int4{age, age - 1, age - 2, age - 3});
}

}  // namespace fernhook::effects
