#include "fernhook/synthesis/busbar.h"

#include <algorithm>

namespace fernhook::synthesis {

Busbars::Busbars(std::size_t bus_count, std::vector<BusbarLink> links)
    : bus_count_(bus_count),
      grid_(bus_count * kToneCount),
      weights_(bus_count * kToneCount, 0.0f),
      live_cells_(bus_count, 0),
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
}

void Busbars::sum(const ToneValues& tones, std::span<float> out) const {
  const std::size_t n = std::min(out.size(), bus_count_);
  for (std::size_t b = 0; b < n; ++b) {
    if (live_cells_[b] == 0) {
      out[b] = 0.0f;
      continue;
    }
    const float* w = weights_.data() + b * kToneCount;
    // Four running sums keep the adds independent.
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    std::size_t t = first_[b];
    const std::size_t end = last_[b];
    for (; t + 4 <= end; t += 4) {
      s0 += w[t] * tones[t];
      s1 += w[t + 1] * tones[t + 1];
      s2 += w[t + 2] * tones[t + 2];
      s3 += w[t + 3] * tones[t + 3];
    }
    for (; t < end; ++t) s0 += w[t] * tones[t];
    out[b] = (s0 + s1) + (s2 + s3);
  }
  for (std::size_t b = n; b < out.size(); ++b) out[b] = 0.0f;
}

}  // namespace fernhook::synthesis
