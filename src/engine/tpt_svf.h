#pragma once
// The state-variable filters in the organ's voicings (the Continental's low cut
// and the Compact's formants run on fernhook::effects::SvfFilter): the
// formants side by side, and the analogue prototypes for the editor's
// response plots.

#include <array>
#include <cstddef>

#include "fernhook/effects/svf_filter.h"
#include "fernhook/lanes.h"

namespace tolvanel::engine {

// Three band-pass filters stepped side by side in the lanes of one vector
// (the fourth lane holds none and stays 0). Each lane does SvfFilter::step's
// arithmetic in its order (states that are not finite restart from 0, a lane
// at rest with no input stays at rest) and then SvfFilter::flush_tiny's, so
// it answers what its own filter would, to the bit.
class SvfBank3 {
 public:
  static constexpr std::size_t kFilters = 3;
  using Lanes = std::array<float, 4>;

  // Lane `f` takes the gains of a cutoff already limited, a running rate and
  // a damping k, worked out as SvfFilter::tune does (tan only when the
  // cutoff or the rate changes).
  void tune(std::size_t f, float cutoff, float rate, float k);
  // One sample per lane in (lane 3 taken as 0); the band-pass taps out.
  fernhook::Float4 step_band(fernhook::Float4 x);

  bool at_rest() const;
  // States to 0; the tunings stay.
  void clear_state();

  const Lanes& s1() const { return s1_; }
  const Lanes& s2() const { return s2_; }

 private:
  std::array<fernhook::effects::SvfFilter, kFilters> tunings_;  // the gains' cache, one per lane
  alignas(16) Lanes a1_{};
  alignas(16) Lanes a2_{};
  alignas(16) Lanes a3_{};
  alignas(16) Lanes s1_{};
  alignas(16) Lanes s2_{};
};

inline fernhook::Float4 SvfBank3::step_band(fernhook::Float4 x) {
  using fernhook::Float4;
  using fernhook::Int4;
  using fernhook::magnitude;
  using fernhook::pick;
  Float4 s1 = fernhook::load_aligned<Float4>(s1_.data());
  Float4 s2 = fernhook::load_aligned<Float4>(s2_.data());
  // Both states from 0 in a lane where either is not finite.
  const Int4 finite = fernhook::finite_lanes(s1) & fernhook::finite_lanes(s2);
  s1 = pick(finite, s1, Float4{});
  s2 = pick(finite, s2, Float4{});
  // The integrators' step; a lane at rest with no input steps to zeros.
  const Float4 a1 = fernhook::load_aligned<Float4>(a1_.data());
  const Float4 a2 = fernhook::load_aligned<Float4>(a2_.data());
  const Float4 a3 = fernhook::load_aligned<Float4>(a3_.data());
  const Float4 d = x - s2;
  const Float4 bp = a1 * s1 + a2 * d;
  const Float4 lp = (s2 + a2 * s1) + a3 * d;
  s1 = 2.0f * bp - s1;
  s2 = 2.0f * lp - s2;
  // Both states to 0 once both are below 1e-24.
  const Int4 flush = (magnitude(s1) < 1e-24f) & (magnitude(s2) < 1e-24f);
  fernhook::store_aligned(s1_.data(), pick(flush, Float4{}, s1));
  fernhook::store_aligned(s2_.data(), pick(flush, Float4{}, s2));
  return bp;
}

// The filter's analogue prototype at a frequency, for a corner fc and damping
// k: with t = hz / fc, the band-pass t / sqrt((1 - t^2)^2 + (k t)^2), whose
// peak at the corner is 1 / k, and the high-pass t^2 / sqrt(...), 1 / k at
// the corner and 1 far above it. fc at or below 0 and NaN give NaN.
double svf_band_magnitude(double hz, double fc, double k);
double svf_high_magnitude(double hz, double fc, double k);

}  // namespace tolvanel::engine
