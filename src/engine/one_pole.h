#pragma once
// The guarded one-pole low-pass of the voicings (reed, Booster, manual bass).

#include <emmintrin.h>

#include <cmath>
#include <limits>

namespace tolvanel::engine {

struct OnePole {
  float state = 0.0f;

  // A non-finite input counts as 0 and a non-finite state restarts from 0, so no
  // NaN can settle in the filter; the denormal range is flushed to 0.
  float process(float x, float coef) {
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(state)) state = 0.0f;
    state += coef * (x - state);
    if (std::fabs(state) < 1e-20f) state = 0.0f;
    return state;
  }

  void clear() { state = 0.0f; }
};

// Two one-poles stepped side by side in vector lanes, each lane as
// OnePole::process: the two results, a's in lane 0 and b's in lane 1.
inline __m128 process_pair(OnePole& a, float xa, float coef_a, OnePole& b, float xb, float coef_b) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  const auto finite_or_zero = [&](__m128 v) { return _mm_and_ps(v, _mm_cmple_ps(_mm_and_ps(v, magnitude), largest)); };
  const __m128 x = finite_or_zero(_mm_unpacklo_ps(_mm_set_ss(xa), _mm_set_ss(xb)));
  __m128 s = finite_or_zero(_mm_unpacklo_ps(_mm_set_ss(a.state), _mm_set_ss(b.state)));
  s = _mm_add_ps(s, _mm_mul_ps(_mm_unpacklo_ps(_mm_set_ss(coef_a), _mm_set_ss(coef_b)), _mm_sub_ps(x, s)));
  s = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(s, magnitude), _mm_set1_ps(1e-20f)), s);
  a.state = _mm_cvtss_f32(s);
  b.state = _mm_cvtss_f32(_mm_shuffle_ps(s, s, 1));
  return s;
}

}  // namespace tolvanel::engine
