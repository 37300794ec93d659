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
#include <cstddef>
#include <cstdint>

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
  // Steps the Edge filters of block b over the last `longest` entries of a
  // ring of phase sets (the newest at `newest`, the ring `mask + 1` long),
  // oldest first. With `counts`, lane l steps only over the last counts[l]
  // entries; without, every lane steps over all of them. `coefs` and `states`
  // hold the block's lanes from its first.
  void (*replay)(const ToneBlock& block, std::size_t b, const float* tables, const PhaseSet* ring, std::uint32_t mask,
                 std::uint32_t newest, std::uint32_t longest, const std::uint32_t* counts, const float* coefs,
                 float* states);
};

// The kernels of a level this processor runs (fernhook::simd_level_available).
const ToneKernels& tone_kernels(SimdLevel level);

}  // namespace fernhook::synthesis
