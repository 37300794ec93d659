#include "fernhook/simd.h"

namespace fernhook {

bool simd_level_available(SimdLevel level) {
  switch (level) {
    case SimdLevel::Sse2: return true;
    case SimdLevel::Avx2: return __builtin_cpu_supports("avx2");
  }
  return false;
}

SimdLevel best_table_simd_level() {
  static const SimdLevel best = [] {
    __builtin_cpu_init();  // the processor model may be asked for before the run-time's own start-up did
    return __builtin_cpu_is("znver1") ? SimdLevel::Sse2 : best_simd_level();
  }();
  return best;
}

SimdLevel best_simd_level() {
  static const SimdLevel best = simd_level_available(SimdLevel::Avx2) ? SimdLevel::Avx2 : SimdLevel::Sse2;
  return best;
}

}  // namespace fernhook
