#include "src/engine/contact_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

// The helpers below take and answer 256-bit vectors; they are always inlined,
// into entry points built for AVX2, so no call ever passes one.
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

StepOutcome step_sse2(MovingGroup* groups, std::size_t listed, float dt, StepCache& cache,
                      const fernhook::synthesis::Busbars::WeightWriter& weights, std::uint8_t* changed,
                      std::uint8_t* settled) {
  return sse2::step_groups(groups, listed, dt, cache, weights, changed, settled);
}

[[gnu::target("avx2")]] StepOutcome step_avx2(MovingGroup* groups, std::size_t listed, float dt, StepCache& cache,
                                              const fernhook::synthesis::Busbars::WeightWriter& weights,
                                              std::uint8_t* changed, std::uint8_t* settled) {
  return avx2::step_groups(groups, listed, dt, cache, weights, changed, settled);
}

constexpr ContactKernels kSse2{&step_sse2};
constexpr ContactKernels kAvx2{&step_avx2};

}  // namespace

const ContactKernels& contact_kernels(fernhook::SimdLevel level) {
  return level == fernhook::SimdLevel::Avx2 ? kAvx2 : kSse2;
}

}  // namespace tolvanel::engine
