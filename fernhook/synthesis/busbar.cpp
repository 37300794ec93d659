#include "fernhook/synthesis/busbar.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fernhook::synthesis {

Busbars::Busbars(std::size_t bus_count, std::vector<BusbarLink> links)
    : bus_count_(bus_count),
      grid_(bus_count * kToneCount),
      weights_(bus_count * kToneCount, 0.0f),
      live_cells_(bus_count, 0),
      live_masks_(bus_count, {0, 0}),
      live_spans_(bus_count, {0, 0}),
      first_(bus_count, 0),
      last_(bus_count, 0) {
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
  std::fill(weights_.begin(), weights_.end(), 0.0f);
  std::fill(live_cells_.begin(), live_cells_.end(), 0);
  std::fill(live_masks_.begin(), live_masks_.end(), std::array<std::uint64_t, 2>{0, 0});
  std::fill(live_spans_.begin(), live_spans_.end(), std::array<std::uint8_t, 2>{0, 0});
  live_tones_ = {1, 0};
  live_tone_mask_ = {0, 0};
}

namespace {

// The lowest and highest tone set in a mask that has one set.
std::array<std::uint8_t, 2> span_of(const std::array<std::uint64_t, 2>& m) {
  const int lowest = m[0] != 0 ? std::countr_zero(m[0]) : 64 + std::countr_zero(m[1]);
  const int highest = m[1] != 0 ? 127 - std::countl_zero(m[1]) : 63 - std::countl_zero(m[0]);
  return {std::uint8_t(lowest), std::uint8_t(highest)};
}

}  // namespace

void Busbars::refresh_live_spans(std::size_t bus) {
  const std::array<std::uint64_t, 2>& m = live_masks_[bus];
  if ((m[0] | m[1]) != 0) live_spans_[bus] = span_of(m);
  std::array<std::uint64_t, 2> any{0, 0};
  for (const auto& mask : live_masks_) {
    any[0] |= mask[0];
    any[1] |= mask[1];
  }
  live_tone_mask_ = any;
  if ((any[0] | any[1]) == 0) {
    live_tones_ = {1, 0};
  } else {
    const std::array<std::uint8_t, 2> span = span_of(any);
    live_tones_ = {span[0], span[1]};
  }
}

void Busbars::sum(const ToneValues& tones, std::span<float> out) const {
  typedef float Quad __attribute__((vector_size(16)));
  const std::size_t n = std::min(out.size(), bus_count_);
  for (std::size_t b = 0; b < n; ++b) {
    if (live_cells_[b] == 0) {
      out[b] = 0.0f;
      continue;
    }
    const float* w = weights_.data() + b * kToneCount;
    // Four running sums, one lane each: tone first + 4 m + j goes to sum j,
    // and the tones after the last whole group of four to sum 0. Groups that
    // hold no live cell would add exact zeros and are skipped.
    const std::size_t first = first_[b];
    const std::size_t end = last_[b];
    const std::size_t groups_end = first + (end - first) / 4 * 4;
    const std::size_t lowest = live_spans_[b][0];
    const std::size_t highest = live_spans_[b][1];
    Quad sums = {0.0f, 0.0f, 0.0f, 0.0f};
    const std::size_t from = first + (lowest - first) / 4 * 4;
    const std::size_t to = std::min(groups_end, highest + 1);
    for (std::size_t t = from; t < to; t += 4) {
      Quad wq, tq;
      std::memcpy(&wq, w + t, sizeof wq);
      std::memcpy(&tq, tones.data() + t, sizeof tq);
      sums += wq * tq;
    }
    for (std::size_t t = std::max(groups_end, lowest); t <= highest; ++t) sums[0] += w[t] * tones[t];
    out[b] = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  }
  for (std::size_t b = n; b < out.size(); ++b) out[b] = 0.0f;
}

}  // namespace fernhook::synthesis
