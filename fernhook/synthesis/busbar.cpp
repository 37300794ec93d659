#include "fernhook/synthesis/busbar.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fernhook/lanes.h"

// The run sums' helpers take eight-lane vectors; they are always inlined,
// into entry points built for the instruction set, so no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fernhook::synthesis {

Busbars::Busbars(std::size_t bus_count, std::vector<BusbarLink> links)
    : bus_count_(bus_count),
      grid_(bus_count * kToneCount),
      weights_(bus_count * kToneCount + 1, 0.0f),
      live_masks_(bus_count, {0, 0}),
      first_(bus_count, 0),
      last_(bus_count, 0),
      spans_(bus_count) {
  std::stable_sort(links.begin(), links.end(), [](const BusbarLink& a, const BusbarLink& b) {
    return a.bus != b.bus ? a.bus < b.bus : a.tone < b.tone;
  });
  members_.reserve(links.size());
  for (std::size_t n = 0; n < links.size(); ++n) {
    const BusbarLink& l = links[n];
    if (l.bus < bus_count_ && l.tone < kToneCount) {
      BusbarCell& c = grid_[l.bus * kToneCount + l.tone];
      if (c.count == 0) c.start = static_cast<std::uint32_t>(n);
      ++c.count;
    }
    members_.push_back({l.gain, l.contact});
  }
  for (std::size_t b = 0; b < bus_count_; ++b) {
    std::size_t lo = kToneCount, hi = 0;
    for (std::size_t t = 0; t < kToneCount; ++t) {
      if (grid_[b * kToneCount + t].count != 0) {
        lo = std::min(lo, t);
        hi = t + 1;
      }
    }
    first_[b] = static_cast<std::uint8_t>(lo < hi ? lo : 0);
    last_[b] = static_cast<std::uint8_t>(lo < hi ? hi : 0);
  }
}

void Busbars::clear() {
  // A weight outside the live masks is 0 (or a -0 set by hand, which every
  // reader takes as 0): only the live cells and the scratch position are
  // written, not the whole grid.
  for (std::size_t b = 0; b < bus_count_; ++b) {
    for (std::size_t w = 0; w < 2; ++w) {
      for (std::uint64_t bits = live_masks_[b][w]; bits != 0; bits &= bits - 1) {
        weights_[position(b, 64 * w + std::size_t(std::countr_zero(bits)))] = 0.0f;
      }
    }
    live_masks_[b] = {0, 0};
  }
  weights_[scratch_position()] = 0.0f;
  stale_buses_ = ~std::uint64_t(0);
}

namespace {

// The lowest and highest tone set in a mask that has one set.
std::pair<std::size_t, std::size_t> span_of(const ToneMask& m) {
  const int lowest = m[0] != 0 ? std::countr_zero(m[0]) : 64 + std::countr_zero(m[1]);
  const int highest = m[1] != 0 ? 127 - std::countl_zero(m[1]) : 63 - std::countl_zero(m[0]);
  return {std::size_t(lowest), std::size_t(highest)};
}

}  // namespace

Busbars::SumSpan Busbars::span_of_bus(std::size_t b) const {
  const ToneMask& m = live_masks_[b];
  SumSpan span;
  if ((m[0] | m[1]) == 0) return span;
  const auto [lowest, highest] = span_of(m);
  // Groups of four count from the bus's first wired tone; the tones after
  // its last whole group are added one by one. (A live cell off the wiring,
  // which only a weight set by hand can make, widens the groups to it.)
  const std::size_t first = std::min<std::size_t>(first_[b], lowest);
  const std::size_t end = std::max<std::size_t>(last_[b], highest + 1);
  const std::size_t groups_end = first + (end - first) / 4 * 4;
  span.from = static_cast<std::uint8_t>(first + (lowest - first) / 4 * 4);
  span.groups_to = static_cast<std::uint8_t>(std::max<std::size_t>(std::min(groups_end, highest + 1), span.from));
  span.tail_from = static_cast<std::uint8_t>(std::max(groups_end, lowest));
  span.tail_to = static_cast<std::uint8_t>(std::max<std::size_t>(highest + 1, span.tail_from));
  return span;
}

void Busbars::widen_span(std::size_t bus) { spans_[bus] = span_of_bus(bus); }

void Busbars::refresh_spans() const {
  ToneMask any{0, 0};
  for (std::size_t b = 0; b < bus_count_; ++b) {
    const ToneMask& m = live_masks_[b];
    any[0] |= m[0];
    any[1] |= m[1];
    if ((stale_buses_ & stale_bit(b)) != 0) spans_[b] = span_of_bus(b);
  }
  live_tone_mask_ = any;
  if ((any[0] | any[1]) == 0) {
    live_tones_ = {1, 0};
  } else {
    live_tones_ = span_of(any);
  }
  stale_buses_ = 0;
}

void Busbars::sum(const ToneValues& tones, std::span<float> out) const {
  if (stale_buses_ != 0) refresh_spans();
  const std::size_t n = std::min(out.size(), bus_count_);
  const float* values = tones.data();
  // Four running sums per bus, one lane each: tone first + 4 m + j goes to
  // sum j, and the tones after the last whole group of four to sum 0; groups
  // that hold no live cell would add exact zeros and are skipped, and a bus
  // without one sums nothing. Its value is (sum 0 + sum 1) + (sum 2 + sum 3),
  // worked out for four buses at once.
  const auto lanes = [this, values](std::size_t b) {
    const SumSpan span = spans_[b];
    const float* w = weights_.data() + b * kToneCount;
    Float4 sums = {0.0f, 0.0f, 0.0f, 0.0f};
    std::size_t t = span.from;
    for (; t + 4 < span.groups_to; t += 8) {
      sums += load<Float4>(w + t) * load<Float4>(values + t);
      sums += load<Float4>(w + t + 4) * load<Float4>(values + t + 4);
    }
    if (t < span.groups_to) sums += load<Float4>(w + t) * load<Float4>(values + t);
    for (t = span.tail_from; t < span.tail_to; ++t) sums[0] += w[t] * values[t];
    return sums;
  };
  const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t b = 0; b < n; b += 4) {
    const std::size_t count = std::min<std::size_t>(4, n - b);
    const Float4 s0 = lanes(b);
    const Float4 s1 = count > 1 ? lanes(b + 1) : zero;
    const Float4 s2 = count > 2 ? lanes(b + 2) : zero;
    const Float4 s3 = count > 3 ? lanes(b + 3) : zero;
    // (x0 + x1, x2 + x3) of two buses in each, then the two halves together.
    const Float4 p = __builtin_shufflevector(s0, s1, 0, 2, 4, 6) + __builtin_shufflevector(s0, s1, 1, 3, 5, 7);
    const Float4 q = __builtin_shufflevector(s2, s3, 0, 2, 4, 6) + __builtin_shufflevector(s2, s3, 1, 3, 5, 7);
    const Float4 values4 = __builtin_shufflevector(p, q, 0, 2, 4, 6) + __builtin_shufflevector(p, q, 1, 3, 5, 7);
    if (count == 4) {
      store(out.data() + b, values4);
    } else {
      for (std::size_t k = 0; k < count; ++k) out[b + k] = values4[k];
    }
  }
  for (std::size_t b = n; b < out.size(); ++b) out[b] = 0.0f;
}

// The sums of a run W samples at a time, sample by lane: each tone's values of
// the W samples in one vector (the rows transposed four samples at a time),
// then every bus's four running sums exactly as sum() keeps them for each
// sample, the tone's weight times its values added to the sum its place in
// the groups gives it. Tones lo .. hi - 1 (whole groups of four) are read.
template <int W>
[[gnu::always_inline]] inline void Busbars::sum_run_lanes(const ToneRun& run, std::size_t n, float* out,
                                                          std::size_t lo, std::size_t hi) const {
  using F = Floats<W>;
  F columns[kToneCount];
  for (std::size_t k = 0; k < n; k += W) {
    for (std::size_t t = lo; t < hi; t += 4) {
      for (std::size_t h = 0; h < W; h += 4) {
        const auto [c0, c1, c2, c3] =
            transpose({load<Float4>(run.rows[k + h].data() + t), load<Float4>(run.rows[k + h + 1].data() + t),
                       load<Float4>(run.rows[k + h + 2].data() + t), load<Float4>(run.rows[k + h + 3].data() + t)});
        store(reinterpret_cast<float*>(&columns[t]) + h, c0);
        store(reinterpret_cast<float*>(&columns[t + 1]) + h, c1);
        store(reinterpret_cast<float*>(&columns[t + 2]) + h, c2);
        store(reinterpret_cast<float*>(&columns[t + 3]) + h, c3);
      }
    }
    for (std::size_t b = 0; b < bus_count_; ++b) {
      const SumSpan span = spans_[b];
      const float* w = weights_.data() + b * kToneCount;
      F s0{}, s1{}, s2{}, s3{};
      for (std::size_t t = span.from; t < span.groups_to; t += 4) {
        s0 += w[t] * columns[t];
        s1 += w[t + 1] * columns[t + 1];
        s2 += w[t + 2] * columns[t + 2];
        s3 += w[t + 3] * columns[t + 3];
      }
      for (std::size_t t = span.tail_from; t < span.tail_to; ++t) s0 += w[t] * columns[t];
      const F values = (s0 + s1) + (s2 + s3);
      store(out + b * kToneRunLength + k, values);
    }
  }
}

void Busbars::sum_run_sse2(const Busbars& bars, const ToneRun& run, std::size_t n, float* out, std::size_t lo,
                           std::size_t hi) {
  bars.sum_run_lanes<4>(run, n, out, lo, hi);
}

[[gnu::target("avx2")]] void Busbars::sum_run_avx2(const Busbars& bars, const ToneRun& run, std::size_t n, float* out,
                                                   std::size_t lo, std::size_t hi) {
  bars.sum_run_lanes<8>(run, n, out, lo, hi);
}

const SimdKernels<Busbars::Kernels>& Busbars::simd_kernels() {
  static constexpr SimdKernels<Kernels> kKernels{SimdUse::Lanes, {&sum_run_sse2}, {&sum_run_avx2}};
  return kKernels;
}

void Busbars::sum_run(const ToneRun& run, std::size_t n, float* out) const {
  if (stale_buses_ != 0) refresh_spans();
  // The tones any bus's sum reads: its groups of four (the last one whole,
  // as sum() takes it) and its tail.
  std::size_t lo = kToneCount;
  std::size_t hi = 0;
  for (std::size_t b = 0; b < bus_count_; ++b) {
    const SumSpan span = spans_[b];
    const std::size_t groups_end = span.from + (span.groups_to - span.from + 3u) / 4u * 4u;
    if (span.from < span.groups_to) {
      lo = std::min<std::size_t>(lo, span.from);
      hi = std::max(hi, groups_end);
    }
    if (span.tail_from < span.tail_to) {
      lo = std::min<std::size_t>(lo, span.tail_from);
      hi = std::max<std::size_t>(hi, span.tail_to);
    }
  }
  lo &= ~std::size_t(3);
  hi = std::min((hi + 3) & ~std::size_t(3), kToneCount);
  kernels_.sum_run(*this, run, n, out, lo, hi);
}

}  // namespace fernhook::synthesis
