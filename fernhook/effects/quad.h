#pragma once
// Four floats side by side, for code that runs one formula for several
// channels, voices or taps at once. Each lane is computed with the operations
// the one-lane form uses, so it rounds the same and gives the same bits.
// SSE2 registers carry them on every x86-64 processor.

#include <cstdint>
#include <cstring>
#include <limits>

namespace fernhook::effects {

typedef float Quad __attribute__((vector_size(16)));
typedef std::int32_t IntQuad __attribute__((vector_size(16)));

inline Quad load_quad(const float* p) {
  Quad q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

inline void store_quad(float* p, Quad q) { std::memcpy(p, &q, sizeof q); }

inline Quad splat(float v) { return Quad{v, v, v, v}; }

// normal_or_zero, lane by lane: a lane that is zero, subnormal, infinite or
// NaN reads +0.
inline Quad normal_or_zero(Quad v) {
  const Quad a = Quad(IntQuad(v) & 0x7fffffff);
  const IntQuad normal = (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
  return Quad(IntQuad(v) & normal);
}

}  // namespace fernhook::effects
