#pragma once
// The vector instruction sets the DSP kernels are built for. Every kernel has
// an SSE2 form, which every x86-64 processor runs, and an AVX2 form that runs
// where the processor has AVX2; both give the same results to the bit. The
// best level is found once, at run time.

namespace fernhook {

enum class SimdLevel { Sse2, Avx2 };

// AVX2 where the processor offers it, else SSE2.
SimdLevel best_simd_level();

// Whether this processor can run kernels of `level`.
bool simd_level_available(SimdLevel level);

// The best level for kernels that read tables at a different place in every
// lane and shift each lane by its own count, where the wide form does more
// of its work moving lanes about: SSE2 on processors that run 256-bit
// vectors as two 128-bit halves (the first Zen cores), where the four-lane
// form measures faster, else best_simd_level().
SimdLevel best_table_simd_level();

}  // namespace fernhook
