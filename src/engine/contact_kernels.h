#pragma once
// The step of a manual's moving contacts, once for SSE2 and once for AVX2 (see
// fernhook/simd.h): sixteen contacts to a group, stepped side by side in
// vectors of four or of eight, and the weights of the cells they feed alone
// worked out sixteen at a time. Every lane does the operations of one
// contact's step in their order, so both forms answer the same bits as each
// contact stepped alone.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fernhook/simd.h"
#include "src/engine/key_contact.h"

namespace tolvanel::engine {

// The last contact coefficient and the time step and closing time it was made
// for.
struct StepCache {
  float dt = 0.0f;
  float closing = 0.0f;
  float coef = 1.0f;
};

// The cells that moving contacts feed alone, one entry each: the weight at
// grid position `at` is the level at `slot` of the manual's levels times the
// contact's gain times the member's gain. Entries 0 .. count - 1 are in use;
// the rows are sized in whole chunks of sixteen, and an entry not in use
// writes 0 to a position no bus sum reads. zero[k] has the bits of the
// entries of chunk k whose weight, as the grid holds it, is 0 (set for those
// not in use).
struct MovingCells {
  static constexpr unsigned kChunk = 16;
  std::vector<std::int32_t> slot;
  std::vector<std::int32_t> at;
  std::vector<float> contact_gain;
  std::vector<float> member_gain;
  std::vector<std::uint16_t> zero;
  std::vector<std::uint32_t> owner;  // contact x 4 + tap, for the manual
  std::size_t count = 0;
};

// What one step of the moving contacts found.
struct StepOutcome {
  bool settled = false;  // a contact settled
  bool made = false;     // a contact's make delay passed
};

struct ContactKernels {
  // Steps lanes 0 .. listed - 1 of the groups by dt, the levels of group g
  // at levels[16 g ...]. A lane whose closing time and dt are the cache's
  // takes the cached coefficient, any other works it out and the cache takes
  // it, lane after lane. settled[g] and made[g] get group g's lane bits of
  // the contacts that settled and of those whose key travel ended.
  StepOutcome (*step)(ContactLanes* groups, float* levels, std::size_t listed, float dt, StepCache& cache,
                      std::uint16_t* settled, std::uint16_t* made);
  // Writes the weights of the moving cells into the grid's `weights`;
  // crossed[k] gets chunk k's bits of the cells that came alive or died,
  // and their zero bits follow. Answers whether any did.
  bool (*write_cells)(MovingCells& cells, const float* levels, float* weights, std::uint16_t* crossed);
};

// The kernels at each level (fernhook::SimdUse::Lanes).
const fernhook::SimdKernels<ContactKernels>& contact_kernels();

}  // namespace tolvanel::engine
