#pragma once
// The tone bank's inner loops, once for SSE2 and once for AVX2 (see
// fernhook/simd.h). They work the tones in blocks of eight consecutive tone
// indices (tones 1 + 8 b .. 8 + 8 b; the last block holds the four tones
// 105 .. 108), so that the 108 tones fill whole vectors whatever the octave:
// a lane's octave, table and duty are lane constants of its block. Per tone:
// the master phase of its pitch class shifted up to its octave, two
// interpolated reads of its octave's sawtooth a duty apart, and the Edge
// filter step. Both forms do the same operations in the same order, so they
// answer the same bits.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fernhook/simd.h"

namespace fernhook::synthesis {

inline constexpr unsigned kBlockLanes = 8;
inline constexpr std::size_t kToneBlocks = 14;
// Lanes of block b that carry a tone.
constexpr unsigned block_lanes(std::size_t b) { return b + 1 == kToneBlocks ? 4u : kBlockLanes; }

// The lane constants of one block. A lane whose tone no octave covers reads
// the two zeros at the end of the table store, so it answers exactly 0.
struct alignas(32) ToneBlock {
  std::array<std::uint32_t, kBlockLanes> up{};          // the octave: phase << up
  std::array<std::uint32_t, kBlockLanes> down{};        // table index = phase >> down
  std::array<std::uint32_t, kBlockLanes> duty{};
  std::array<std::uint32_t, kBlockLanes> offset{};      // the table's first entry in the table store
  std::uint32_t first_phase = 0;                        // lane 0's pitch class in a PhaseSet
};

// The twelve master phases, and again the first four in entries 12 .. 15, so
// that the eight pitch classes of any block are one contiguous load.
struct alignas(64) PhaseSet {
  std::array<std::uint32_t, 16> phase{};
};

// The step of master phases in one tick for a vector of increments (U, with
// I and F the signed and float vectors of as many lanes): each increment
// plus its bend, trunc(float(increment) x offset), saturating at the int32
// limits, NaN giving 0. `largest` is the largest increment of the set as a
// float, infinity from 2^31 on. A tick and a replay of it step the phases
// alike. `step` holds the increments and is turned into the step in place:
// the vectors stay out of the call's arguments, so that code built for
// wider vectors than the baseline may take this in too.
template <class U, class I, class F>
[[gnu::always_inline]] inline void bend_step(U& step, float offset, float largest) {
  // No bend: the step is the increment (trunc(inc x 0) = 0).
  if (offset == 0.0f) return;
  const U inc = step;
  if (std::fabs(offset) * largest < 2147483648.0f) {
    // Every increment is below 2^31, so it converts as a signed integer, and
    // no bend reaches the int32 limits, so truncating needs no care. (A NaN
    // offset fails the test and takes the general form.)
    const F x = __builtin_convertvector(I(inc), F) * offset;
    step = inc + U(__builtin_convertvector(x, I));
    return;
  }
  // float(inc), correctly rounded: both halves convert exactly, and their sum
  // rounds once.
  const F f = __builtin_convertvector(I(inc >> 16), F) * 65536.0f + __builtin_convertvector(I(inc & 0xffffu), F);
  const F x = f * offset;
  // Toward zero, saturating at the int32 limits; NaN gives 0.
  const auto inside = (x > -2147483648.0f) & (x < 2147483648.0f);
  I bend = __builtin_convertvector(inside ? x : F{}, I);
  bend = (x >= 2147483648.0f) ? I{} + std::numeric_limits<std::int32_t>::max() : bend;
  bend = (x <= -2147483648.0f) ? I{} + std::numeric_limits<std::int32_t>::min() : bend;
  step = inc + U(bend);
}

// One tick of the replay ring: the vibrato offset that bent the phases and
// the slot of the increments they stepped by.
struct ReplayTick {
  float offset = 0.0f;
  std::uint32_t steps = 0;
};

// What a replay works its ticks' phases out from: the ring of ticks (`mask`
// + 1 long, tick t at t & mask), the increments of each slot, laid out as
// the phases are, with the largest of them as a float (infinity from 2^31
// on), and the phases of the newest tick replayed. `even`: every tick
// replayed stepped by the increments of the newest one, unbent.
struct ReplayPhases {
  const ReplayTick* ticks = nullptr;
  std::uint32_t mask = 0;
  const PhaseSet* steps = nullptr;
  const float* largest = nullptr;
  const PhaseSet* newest = nullptr;
  bool even = false;
};

struct ToneKernels {
  // Raw pulses of the blocks in `blocks_mask` (bit b for block b) into
  // values[1 + 8 b + lane]. `tables` is every octave's table, one after
  // another, each with its first entry again at its end.
  void (*pulses)(const ToneBlock* blocks, const float* tables, const PhaseSet& phases, std::uint32_t blocks_mask,
                 float* values);
  // The same through the Edge filters: states[t] += coefs[t] (pulse - states[t]),
  // then values[t] = states[t].
  void (*edge)(const ToneBlock* blocks, const float* tables, const PhaseSet& phases, std::uint32_t blocks_mask,
               const float* coefs, float* states, float* values);
  // Steps the Edge filters of block b over the `longest` ticks up to tick
  // `newest`, oldest first, with the phases each tick had: those of the
  // newest, stepped back tick by tick to the oldest, then forward again.
  // With `counts`, lane l steps only over the last counts[l] ticks; without,
  // every lane steps over all of them. `coefs` and `states` hold the block's
  // lanes from its first.
  void (*replay)(const ToneBlock& block, std::size_t b, const float* tables, const ReplayPhases& phases,
                 std::uint32_t newest, std::uint32_t longest, const std::uint32_t* counts, const float* coefs,
                 float* states);
};

// The kernels at each level; table reads and per-lane shifts make them
// SimdUse::Tables.
const SimdKernels<ToneKernels>& tone_kernels();

}  // namespace fernhook::synthesis
