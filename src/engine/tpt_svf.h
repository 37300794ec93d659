#pragma once
// The state-variable filters in the organ's voicings (the Continental's low cut
// and the Compact's formants run on fernhook::effects::SvfFilter): the
// formants side by side, and the analogue prototypes for the editor's
// response plots.

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <limits>

#include "fernhook/effects/svf_filter.h"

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
  __m128 step_band(__m128 x);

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

inline __m128 SvfBank3::step_band(__m128 in) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  __m128 s1 = _mm_load_ps(s1_.data());
  __m128 s2 = _mm_load_ps(s2_.data());
  // Both states from 0 in a lane where either is not finite.
  const __m128 finite = _mm_and_ps(_mm_cmple_ps(_mm_and_ps(s1, magnitude), largest),
                                   _mm_cmple_ps(_mm_and_ps(s2, magnitude), largest));
  s1 = _mm_and_ps(s1, finite);
  s2 = _mm_and_ps(s2, finite);
  // The integrators' step; a lane at rest with no input steps to zeros.
  const __m128 x = in;
  const __m128 a1 = _mm_load_ps(a1_.data());
  const __m128 a2 = _mm_load_ps(a2_.data());
  const __m128 a3 = _mm_load_ps(a3_.data());
  const __m128 d = _mm_sub_ps(x, s2);
  const __m128 bp = _mm_add_ps(_mm_mul_ps(a1, s1), _mm_mul_ps(a2, d));
  const __m128 lp = _mm_add_ps(_mm_add_ps(s2, _mm_mul_ps(a2, s1)), _mm_mul_ps(a3, d));
  const __m128 two = _mm_set1_ps(2.0f);
  s1 = _mm_sub_ps(_mm_mul_ps(two, bp), s1);
  s2 = _mm_sub_ps(_mm_mul_ps(two, lp), s2);
  // Both states to 0 once both are below 1e-24.
  const __m128 tiny = _mm_set1_ps(1e-24f);
  const __m128 flush = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(s1, magnitude), tiny),
                                  _mm_cmplt_ps(_mm_and_ps(s2, magnitude), tiny));
  _mm_store_ps(s1_.data(), _mm_andnot_ps(flush, s1));
  _mm_store_ps(s2_.data(), _mm_andnot_ps(flush, s2));
  return bp;
}


// The filter's analogue prototype at a frequency, for a corner fc and damping
// k: with t = hz / fc, the band-pass t / sqrt((1 - t^2)^2 + (k t)^2), whose
// peak at the corner is 1 / k, and the high-pass t^2 / sqrt(...), 1 / k at
// the corner and 1 far above it. fc at or below 0 and NaN give NaN.
double svf_band_magnitude(double hz, double fc, double k);
double svf_high_magnitude(double hz, double fc, double k);

}  // namespace tolvanel::engine
