#include "fernhook/simd.h"

namespace fernhook {

bool simd_level_available(SimdLevel level) {
  switch (level) {
    case SimdLevel::Sse2: return true;
    case SimdLevel::Avx2: return __builtin_cpu_supports("avx2");
  }
  return false;
}

SimdLevel best_simd_level() {
  static const SimdLevel best = simd_level_available(SimdLevel::Avx2) ? SimdLevel::Avx2 : SimdLevel::Sse2;
  return best;
}

}  // namespace fernhook
