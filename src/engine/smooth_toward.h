#pragma once
// The organ's one-pole smoothing step for its gains (10 ms per model).

#include <array>
#include <cmath>
#include <cstddef>

#include "fernhook/lanes.h"

namespace tolvanel::engine {

// Moves `state` toward `target` by `coef`; a non-finite target counts as 0, a
// non-finite state jumps to the target, and a step below 1e-7 lands exactly.
inline float smooth_toward(float state, float target, float coef) {
  if (!std::isfinite(target)) target = 0.0f;
  if (!std::isfinite(state)) return target;
  const float d = target - state;
  if (std::fabs(d) < 1e-7f) return target;
  return state + coef * d;
}

// The bit of the vector of four that value i of smooth_moving_toward is in,
// and the bits of all N / 4 vectors.
constexpr unsigned smoothing_vector_bit(std::size_t i) { return 1u << (i / 4); }
template <std::size_t N>
constexpr unsigned all_smoothing_vectors() {
  return (1u << (N / 4)) - 1u;
}

// smooth_toward for every value of `state` toward its entry of `target`, four
// values to a vector, for the vectors whose bit is set in `moving` (bit v for
// values 4 v .. 4 v + 3). Each lane does the scalar step's arithmetic and
// picks its case the same way, so every result is the scalar one to the bit.
// Answers the bits of the vectors the step moved: one it left where it was
// is at a fixed point (the next step with the same targets leaves it too,
// so it need not be stepped while they stay).
template <std::size_t N>
unsigned smooth_moving_toward(std::array<float, N>& state, const std::array<float, N>& target, float coef,
                              unsigned moving) {
  static_assert(N % 4 == 0 && N / 4 <= 32, "whole vectors of four");
  using fernhook::Float4;
  using fernhook::Int4;
  unsigned moved = 0;
  for (std::size_t i = 0; i < N; i += 4) {
    if ((moving & smoothing_vector_bit(i)) == 0) continue;
    const Float4 s = fernhook::load<Float4>(&state[i]);
    const Float4 t = fernhook::finite_or_zero(fernhook::load<Float4>(&target[i]));
    const Int4 finite = fernhook::finite_lanes(s);
    const Float4 d = t - s;
    const Int4 far = ~(fernhook::magnitude(d) < 1e-7f);  // NaN counts as far
    const Int4 step = finite & far;
    const Float4 next = fernhook::pick(step, s + coef * d, t);
    if (fernhook::sign_bits(next != s) != 0) moved |= smoothing_vector_bit(i);
    fernhook::store(&state[i], next);
  }
  return moved;
}

// smooth_moving_toward for every vector; answers whether the step left every
// value where it was (a fixed point).
template <std::size_t N>
bool smooth_all_toward(std::array<float, N>& state, const std::array<float, N>& target, float coef) {
  return smooth_moving_toward(state, target, coef, all_smoothing_vectors<N>()) == 0;
}

}  // namespace tolvanel::engine
