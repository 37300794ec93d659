#pragma once
// The instruction sets the DSP kernels are built for, and the one way a kernel
// is chosen. Every kernel has an SSE2 form, which every x86-64 processor runs,
// and an AVX2 form for processors that have AVX2; both give the same results
// to the bit. A family of kernels is a record of entry points (function
// pointers), one record per level (SimdKernels). The level a family takes on
// this processor is found once, when first asked, from what the family does
// with its lanes (SimdUse). An object that runs kernels holds the record of
// that level from its construction on, and takes another level's on request
// (set_simd_level), which is how tests and benchmarks run both forms on one
// processor.
//
// A kernel's body is written once, in the vectors of fernhook/lanes.h. A body
// of generic vector operations is an always-inlined function, inlined into
// two entry points: a plain one and one marked [[gnu::target("avx2")]]. A body
// that also uses the instructions of one level (per-lane shifts, gathers,
// 256-bit masks) is a file built once per level through
// fernhook/simd_levels.inc.

#include <cstdint>

namespace fernhook {

enum class SimdLevel : std::uint8_t { Sse2, Avx2 };

// What a family of kernels does with its lanes, which decides its level.
enum class SimdUse : std::uint8_t {
  // Lane-by-lane arithmetic: the widest level the processor has.
  Lanes,
  // Table reads at a different place in every lane and shifts of each lane
  // by its own count, where the wide form does more of its work moving lanes
  // about: SSE2 on processors that run 256-bit vectors as two 128-bit halves
  // (the first Zen cores), where the four-lane form measures faster, else as
  // Lanes.
  Tables,
};

// Whether this processor can run kernels of `level`.
bool simd_level_available(SimdLevel level);

// The level kernels of `use` take on this processor.
SimdLevel simd_level_for(SimdUse use);

// A family's entry points at each level. Entries is a function pointer or a
// record of them; the instances are constants, so an object copies the
// entries it runs with.
template <class Entries>
struct SimdKernels {
  SimdUse use;
  Entries sse2;
  Entries avx2;

  // The entries of the level this processor takes for the family.
  const Entries& chosen() const { return at(simd_level_for(use)); }
  // Those of `level`, where the processor runs it (else SSE2's).
  const Entries& at(SimdLevel level) const {
    return level == SimdLevel::Avx2 && simd_level_available(level) ? avx2 : sse2;
  }
};

}  // namespace fernhook
