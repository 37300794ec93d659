#include "src/engine/contact_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "fernhook/simd.h"

// The helpers below take and answer 256- and 512-bit vectors; they are always
// inlined, into entry points built for AVX2 or AVX-512, so no call ever
// passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvanel::engine {
namespace {

namespace sse2 {
#define KERNEL_INLINE [[gnu::always_inline]] inline
#define KERNEL_WIDTH 4
#include "src/engine/contact_kernels_body.inc"
#undef KERNEL_INLINE
#undef KERNEL_WIDTH
}  // namespace sse2

namespace avx2 {
#define KERNEL_INLINE [[gnu::always_inline, gnu::target("avx2")]] inline
#define KERNEL_WIDTH 8
#include "src/engine/contact_kernels_body.inc"
#undef KERNEL_INLINE
#undef KERNEL_WIDTH
}  // namespace avx2

namespace avx512 {
#define KERNEL_INLINE [[gnu::always_inline, gnu::target("avx512f")]] inline
#define KERNEL_WIDTH 16
#include "src/engine/contact_kernels_body.inc"
#undef KERNEL_INLINE
#undef KERNEL_WIDTH
}  // namespace avx512

StepOutcome step_sse2(ContactLanes* groups, float* levels, std::size_t listed, float dt, StepCache& cache,
                      std::uint16_t* settled, std::uint16_t* made) {
  return sse2::step_groups(groups, levels, listed, dt, cache, settled, made);
}

[[gnu::target("avx2")]] StepOutcome step_avx2(ContactLanes* groups, float* levels, std::size_t listed, float dt,
                                              StepCache& cache, std::uint16_t* settled, std::uint16_t* made) {
  return avx2::step_groups(groups, levels, listed, dt, cache, settled, made);
}

bool write_cells_sse2(MovingCells& cells, const float* levels, float* weights, std::uint16_t* crossed) {
  return sse2::write_cells(cells, levels, weights, crossed);
}

[[gnu::target("avx2")]] bool write_cells_avx2(MovingCells& cells, const float* levels, float* weights,
                                              std::uint16_t* crossed) {
  return avx2::write_cells(cells, levels, weights, crossed);
}

[[gnu::target("avx512f")]] StepOutcome step_avx512(ContactLanes* groups, float* levels, std::size_t listed,
                                                    float dt, StepCache& cache, std::uint16_t* settled,
                                                    std::uint16_t* made) {
  return avx512::step_groups(groups, levels, listed, dt, cache, settled, made);
}

[[gnu::target("avx512f")]] bool write_cells_avx512(MovingCells& cells, const float* levels, float* weights,
                                                   std::uint16_t* crossed) {
  return avx512::write_cells(cells, levels, weights, crossed);
}

constexpr ContactKernels kSse2{&step_sse2, &write_cells_sse2};
constexpr ContactKernels kAvx2{&step_avx2, &write_cells_avx2};
constexpr ContactKernels kAvx512{&step_avx512, &write_cells_avx512};

}  // namespace

bool contact_kernel_level_available(ContactKernelLevel level) {
  switch (level) {
    case ContactKernelLevel::Sse2: return true;
    case ContactKernelLevel::Avx2: return fernhook::simd_level_available(fernhook::SimdLevel::Avx2);
    case ContactKernelLevel::Avx512: return __builtin_cpu_supports("avx512f");
  }
  return false;
}

ContactKernelLevel best_contact_kernel_level() {
  static const ContactKernelLevel best = contact_kernel_level_available(ContactKernelLevel::Avx512)
                                             ? ContactKernelLevel::Avx512
                                             : contact_kernel_level_available(ContactKernelLevel::Avx2)
                                                   ? ContactKernelLevel::Avx2
                                                   : ContactKernelLevel::Sse2;
  return best;
}

const ContactKernels& contact_kernels(ContactKernelLevel level) {
  switch (level) {
    case ContactKernelLevel::Avx2: return kAvx2;
    case ContactKernelLevel::Avx512: return kAvx512;
    case ContactKernelLevel::Sse2: break;
  }
  return kSse2;
}

}  // namespace tolvanel::engine
