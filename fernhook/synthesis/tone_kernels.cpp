/*
 * Gives the tone bank's kernels a baseline SSE2 form and an AVX2 form, and hands both out as one
 * constant table. The sse2 and avx2 namespaces that the wrappers call come from the levels
 * include, which is given this file's body path. Each wrapper only forwards its arguments. The
 * AVX2 wrappers are built for that target, so the always-inlined vector helpers expand inside
 * them. tone_kernels() returns the table, which holds no state.
 */
#include "fernhook/synthesis/tone_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fernhook/lanes.h"

// The helpers below take and answer 256-bit vectors; they are always inlined,
// into entry points built for AVX2, so no call ever passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fernhook::synthesis {
namespace {

// SIMD_BODY is defined only for the length of the include, so nothing after it sees the body path.
#define SIMD_BODY "fernhook/synthesis/tone_kernels_body.inc"
#include "fernhook/simd_levels.inc"
#undef SIMD_BODY

void pulses_sse2(const ToneBlock* blocks, const float* tables, const PhaseSet& phases, std::uint32_t mask,
                 float* values) {
  sse2::pulse_blocks(blocks, tables, phases, mask, values);
}

void edge_sse2(const ToneBlock* blocks, const float* tables, const PhaseSet& phases, std::uint32_t mask,
               const float* coefs, float* states, float* values) {
  sse2::edge_blocks(blocks, tables, phases, mask, coefs, states, values);
}

void replay_sse2(const ToneBlock& block, std::size_t b, const float* tables, const ReplayPhases& phases,
                 std::uint32_t newest, std::uint32_t longest, const std::uint32_t* counts, const float* coefs,
                 float* states) {
  sse2::replay_block(block, b, tables, phases, newest, longest, counts, coefs, states);
}

// The target attribute applies only to this function, while the rest of the file stays at
// baseline, so it must run only on CPUs with AVX2.
[[gnu::target("avx2")]] void pulses_avx2(const ToneBlock* blocks, const float* tables, const PhaseSet& phases,
                                         std::uint32_t mask, float* values) {
  avx2::pulse_blocks(blocks, tables, phases, mask, values);
}

[[gnu::target("avx2")]] void edge_avx2(const ToneBlock* blocks, const float* tables, const PhaseSet& phases,
                                       std::uint32_t mask, const float* coefs, float* states, float* values) {
  avx2::edge_blocks(blocks, tables, phases, mask, coefs, states, values);
}

[[gnu::target("avx2")]] void replay_avx2(const ToneBlock& block, std::size_t b, const float* tables,
                                         const ReplayPhases& phases, std::uint32_t newest, std::uint32_t longest,
                                         const std::uint32_t* counts, const float* coefs, float* states) {
  avx2::replay_block(block, b, tables, phases, newest, longest, counts, coefs, states);
}

// Each brace list follows ToneKernels' field order (pulses, edge, replay), with the SSE2 set
// before the AVX2 set.
constexpr SimdKernels<ToneKernels> kKernels{
    SimdUse::Tables, {&pulses_sse2, &edge_sse2, &replay_sse2}, {&pulses_avx2, &edge_avx2, &replay_avx2}};

}  // namespace

const SimdKernels<ToneKernels>& tone_kernels() { return kKernels; }

}  // namespace fernhook::synthesis
