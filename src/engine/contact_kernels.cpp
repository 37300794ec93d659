/*
 * Builds the SSE2 and AVX2 forms of the contact kernels from one shared body and publishes them in
 * one table. A step entry point first asks whether every listed lane only glides. If so, it
 * answers with the short glide path inline; otherwise it calls the full step, kept out of line.
 * The write_cells entry points forward straight to their level's body.
 */
#include "src/engine/contact_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fernhook/lanes.h"

// The helpers below take and answer 256-bit vectors; they are always inlined,
// into entry points built for AVX2, so no call ever passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvanel::engine {
namespace {

// The body file named here is expanded by simd_levels.inc and yields the sse2:: and avx2::
// functions called below. The macro is undefined at once so that no later include sees it.
#define SIMD_BODY "src/engine/contact_kernels_body.inc"
#include "fernhook/simd_levels.inc"
#undef SIMD_BODY

// The whole step out of line: the glide alone, which is most steps, then
// needs none of its registers and stack.
[[gnu::noinline]] StepOutcome step_groups_sse2(ContactLanes* groups, float* levels, std::size_t listed, float dt,
                                               StepCache& cache, std::uint16_t* settled, std::uint16_t* made) {
  return sse2::step_groups(groups, levels, listed, dt, cache, settled, made);
}

StepOutcome step_sse2(ContactLanes* groups, float* levels, std::size_t listed, float dt, StepCache& cache,
                      std::uint16_t* settled, std::uint16_t* made) {
  // The check reads only the lanes' gliding state, so a step in which no lane travels or bounces
  // costs the glide alone.
  if (sse2::all_glide(groups, listed, dt)) return sse2::glide_groups(groups, levels, listed, dt, cache, settled, made);
  return step_groups_sse2(groups, levels, listed, dt, cache, settled, made);
}

// The avx2 target lets the body's always-inlined 256-bit helpers compile here, and noinline keeps
// this larger frame out of step_avx2.
[[gnu::noinline, gnu::target("avx2")]] StepOutcome step_groups_avx2(ContactLanes* groups, float* levels,
                                                                    std::size_t listed, float dt, StepCache& cache,
                                                                    std::uint16_t* settled, std::uint16_t* made) {
  return avx2::step_groups(groups, levels, listed, dt, cache, settled, made);
}

[[gnu::target("avx2")]] StepOutcome step_avx2(ContactLanes* groups, float* levels, std::size_t listed, float dt,
                                              StepCache& cache, std::uint16_t* settled, std::uint16_t* made) {
  if (avx2::all_glide(groups, listed, dt)) return avx2::glide_groups(groups, levels, listed, dt, cache, settled, made);
  return step_groups_avx2(groups, levels, listed, dt, cache, settled, made);
}

bool write_cells_sse2(MovingCells& cells, const float* levels, float* weights, std::uint16_t* crossed) {
  return sse2::write_cells(cells, levels, weights, crossed);
}

[[gnu::target("avx2")]] bool write_cells_avx2(MovingCells& cells, const float* levels, float* weights,
                                              std::uint16_t* crossed) {
  return avx2::write_cells(cells, levels, weights, crossed);
}

// Each level's pair is in ContactKernels' field order, step then write_cells; the SSE2 pair comes
// before the AVX2 pair.
constexpr fernhook::SimdKernels<ContactKernels> kKernels{
    fernhook::SimdUse::Lanes, {&step_sse2, &write_cells_sse2}, {&step_avx2, &write_cells_avx2}};

}  // namespace

// The table is a constexpr of this file, so the reference stays valid for the whole run.
const fernhook::SimdKernels<ContactKernels>& contact_kernels() { return kKernels; }

}  // namespace tolvanel::engine
