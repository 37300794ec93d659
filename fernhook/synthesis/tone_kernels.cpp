#include "fernhook/synthesis/tone_kernels.h"

#include <immintrin.h>

#include <cstring>

// The helpers below take and answer 256-bit vectors; they are always inlined,
// into entry points built for AVX2, so no call ever passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fernhook::synthesis {
namespace {

namespace sse2 {
#define KERNEL_INLINE [[gnu::always_inline]] inline
#include "fernhook/synthesis/tone_kernels_body.inc"
#undef KERNEL_INLINE
}  // namespace sse2

namespace avx2 {
#define KERNEL_INLINE [[gnu::always_inline, gnu::target("avx2")]] inline
#define KERNEL_WIDE
#include "fernhook/synthesis/tone_kernels_body.inc"
#undef KERNEL_INLINE
#undef KERNEL_WIDE
}  // namespace avx2

void pulses_sse2(const OctaveView* octaves, const PhaseSet& phases, unsigned first, unsigned last, float* values) {
  for (unsigned k0 = 0; k0 < 12; k0 += 4) sse2::pulses_group<4>(octaves, phases, first, last, k0, values);
}

void edge_sse2(const OctaveView* octaves, const PhaseSet& phases, unsigned first, unsigned last, const float* coefs,
               float* states, float* values) {
  for (unsigned k0 = 0; k0 < 12; k0 += 4) sse2::edge_group<4>(octaves, phases, first, last, k0, coefs, states, values);
}

void replay_sse2(const OctaveView& octave, unsigned o, const PhaseSet* ring, std::uint32_t mask, std::uint32_t newest,
                 std::uint32_t longest, const std::uint32_t* replay, const float* coefs, float* states) {
  for (unsigned k0 = 0; k0 < 12; k0 += 4) {
    sse2::replay_group<4>(octave, o, ring, mask, newest, longest, replay, coefs, states, k0);
  }
}

[[gnu::target("avx2")]] void pulses_avx2(const OctaveView* octaves, const PhaseSet& phases, unsigned first,
                                         unsigned last, float* values) {
  avx2::pulses_group<8>(octaves, phases, first, last, 0, values);
  avx2::pulses_group<4>(octaves, phases, first, last, 8, values);
}

[[gnu::target("avx2")]] void edge_avx2(const OctaveView* octaves, const PhaseSet& phases, unsigned first,
                                       unsigned last, const float* coefs, float* states, float* values) {
  avx2::edge_group<8>(octaves, phases, first, last, 0, coefs, states, values);
  avx2::edge_group<4>(octaves, phases, first, last, 8, coefs, states, values);
}

[[gnu::target("avx2")]] void replay_avx2(const OctaveView& octave, unsigned o, const PhaseSet* ring,
                                         std::uint32_t mask, std::uint32_t newest, std::uint32_t longest,
                                         const std::uint32_t* replay, const float* coefs, float* states) {
  avx2::replay_group<8>(octave, o, ring, mask, newest, longest, replay, coefs, states, 0);
  avx2::replay_group<4>(octave, o, ring, mask, newest, longest, replay, coefs, states, 8);
}

constexpr ToneKernels kSse2{&pulses_sse2, &edge_sse2, &replay_sse2};
constexpr ToneKernels kAvx2{&pulses_avx2, &edge_avx2, &replay_avx2};

}  // namespace

const ToneKernels& tone_kernels(SimdLevel level) { return level == SimdLevel::Avx2 ? kAvx2 : kSse2; }

}  // namespace fernhook::synthesis
