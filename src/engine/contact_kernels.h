#pragma once
// The step of a manual's moving contacts, once for SSE2 and once for AVX2 (see
// fernhook/simd.h): eight contacts to a group, stepped side by side as two
// halves of four or as one of eight, and the weights of the cells each of them
// feeds alone worked out the same way. Every lane does the operations of one
// contact's step in their order, so both forms answer the same bits as each
// contact stepped alone.

#include <cstddef>
#include <cstdint>

#include "fernhook/simd.h"
#include "fernhook/synthesis/busbar.h"
#include "src/engine/key_contact.h"

namespace tolvanel::engine {

// Eight moving contacts with the cells each feeds alone: at most four grid
// positions per lane, with the member gains (0 past a lane's last such cell).
// Cell n of lane l is entry 8 n + l of the cell arrays, and bit 8 n + l of
// the cell bits.
struct alignas(32) MovingGroup {
  static constexpr unsigned kWidth = ContactLanes::kWidth;
  ContactLanes motion;
  float contact_gain[kWidth] = {};
  float cell_gain[4][kWidth] = {};
  std::uint16_t cell_at[4][kWidth] = {};
  std::uint32_t cells = 0;  // the cells the lanes feed alone
  std::uint32_t zero = 0;   // those of them whose weight is 0
  std::uint8_t columns = 0;  // the most cells any lane feeds alone
  std::uint8_t sharing = 0;  // lanes whose contact also feeds shared cells
};

// Cell n of lane 0, for every n: times lane bits, the bits of their cells.
inline constexpr std::uint32_t kLaneCells = 0x01010101u;

// The last contact coefficient and the time step and closing time it was made
// for.
struct StepCache {
  float dt = 0.0f;
  float closing = 0.0f;
  float coef = 1.0f;
};

// What one step of the moving contacts found: the lanes, over all groups, of
// changed contacts that also feed shared cells, and whether any settled.
struct StepOutcome {
  unsigned sharing = 0;
  bool settled = false;
};

struct ContactKernels {
  // Steps lanes 0 .. listed - 1 of the groups by dt. A lane whose closing
  // time and dt are the cache's takes the cached coefficient, any other
  // works it out and the cache takes it, lane after lane. The cells that
  // changed lanes feed alone get their weights; changed[g] and settled[g]
  // get group g's lane bits of changed levels and of contacts that settled.
  StepOutcome (*step)(MovingGroup* groups, std::size_t listed, float dt, StepCache& cache,
                      const fernhook::synthesis::Busbars::WeightWriter& weights, std::uint8_t* changed,
                      std::uint8_t* settled);
};

// The kernels of a level this processor runs (fernhook::simd_level_available).
const ContactKernels& contact_kernels(fernhook::SimdLevel level);

}  // namespace tolvanel::engine
