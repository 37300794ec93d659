#pragma once
// Four floats side by side, for code that runs one formula for several
// channels, voices or taps at once. Each lane is computed with the operations
// the one-lane form uses, so it rounds the same and gives the same bits.
// SSE2 registers carry them on every x86-64 processor.

#include <xmmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fernhook::effects {

typedef float Quad __attribute__((vector_size(16)));
typedef std::int32_t IntQuad __attribute__((vector_size(16)));
typedef std::uint32_t UintQuad __attribute__((vector_size(16)));

inline Quad load_quad(const float* p) {
  Quad q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

inline void store_quad(float* p, Quad q) { std::memcpy(p, &q, sizeof q); }

inline Quad splat(float v) { return Quad{v, v, v, v}; }

// std::fabs and std::sqrt, lane by lane (sqrtps rounds each lane correctly,
// as sqrtss does).
inline Quad abs_quad(Quad v) { return Quad(IntQuad(v) & 0x7fffffff); }
inline Quad sqrt_quad(Quad v) { return Quad(_mm_sqrt_ps(__m128(v))); }

// Lane by lane: a lane whose magnitude lies in floor .. the largest float
// keeps its value; one below the floor, infinite or NaN reads +0.
inline Quad at_least_or_zero(Quad v, float floor) {
  const Quad a = abs_quad(v);  // NaN fails both tests
  const IntQuad keep = (a >= floor) & (a <= std::numeric_limits<float>::max());
  return Quad(IntQuad(v) & keep);
}

// normal_or_zero, lane by lane: a lane that is zero, subnormal, infinite or
// NaN reads +0.
inline Quad normal_or_zero(Quad v) { return at_least_or_zero(v, std::numeric_limits<float>::min()); }

// finite_or, lane by lane: a lane that is infinite or NaN reads `fallback`.
inline Quad finite_or(Quad v, float fallback) {
  const IntQuad finite = abs_quad(v) <= std::numeric_limits<float>::max();  // NaN fails
  return Quad((IntQuad(v) & finite) | (IntQuad(splat(fallback)) & ~finite));
}

// Rows to columns: lane j of result k is lane k of rows[j]. Code that loads
// four neighbouring values per lane in one piece turns them into one quad
// per value with it.
inline std::array<Quad, 4> transpose(const std::array<Quad, 4>& rows) {
  const Quad lo01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
  const Quad lo23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
  const Quad hi01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
  const Quad hi23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
  return {__builtin_shufflevector(lo01, lo23, 0, 1, 4, 5), __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7),
          __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5), __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7)};
}

}  // namespace fernhook::effects
