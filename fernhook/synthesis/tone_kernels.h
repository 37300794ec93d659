#pragma once
// The tone bank's inner loops, once for SSE2 and once for AVX2 (see
// fernhook/simd.h). Each works an octave's twelve pitch classes side by side:
// the twelve phases shifted up to the octave, two interpolated reads of the
// octave's sawtooth a duty apart, and the Edge filter step. Both forms do the
// same operations in the same order, so they answer the same bits.

#include <array>
#include <cstdint>

#include "fernhook/simd.h"

namespace fernhook::synthesis {

// One octave as the kernels read it: its table as (value, next value - value)
// pairs, the shift that turns a phase into a table index, and its duty.
struct OctaveView {
  const float* pairs = nullptr;
  std::uint32_t shift = 32;
  std::uint32_t duty = 0;
};

// The twelve master phases, padded to sixteen so that whole vectors load.
struct alignas(64) PhaseSet {
  std::array<std::uint32_t, 16> phase{};
};

struct ToneKernels {
  // Raw pulses of octaves [first, last) into values[1 + 12 o + k].
  void (*pulses)(const OctaveView* octaves, const PhaseSet& phases, unsigned first, unsigned last, float* values);
  // The same through the Edge filters: states[t] += coefs[t] (pulse - states[t]),
  // then values[t] = states[t].
  void (*edge)(const OctaveView* octaves, const PhaseSet& phases, unsigned first, unsigned last, const float* coefs,
               float* states, float* values);
  // Replays the Edge filters of octave `o` over the last `longest` entries of
  // a ring of phase sets (the newest at `newest`, the ring `mask + 1` long),
  // oldest first; pitch class k steps only over its last replay[k] entries.
  void (*replay)(const OctaveView& octave, unsigned o, const PhaseSet* ring, std::uint32_t mask,
                 std::uint32_t newest, std::uint32_t longest, const std::uint32_t* replay, const float* coefs,
                 float* states);
};

// The kernels of a level this processor runs (fernhook::simd_level_available).
const ToneKernels& tone_kernels(SimdLevel level);

}  // namespace fernhook::synthesis
