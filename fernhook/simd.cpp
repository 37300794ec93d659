#include "fernhook/simd.h"

namespace fernhook {

bool simd_level_available(SimdLevel level) {
  switch (level) {
    case SimdLevel::Sse2: return true;
    case SimdLevel::Avx2:
      __builtin_cpu_init();  // which may be asked before the run-time's own start-up did it
      return __builtin_cpu_supports("avx2");
  }
  return false;
}

SimdLevel simd_level_for(SimdUse use) {
  static const SimdLevel widest = simd_level_available(SimdLevel::Avx2) ? SimdLevel::Avx2 : SimdLevel::Sse2;
  static const SimdLevel tables = __builtin_cpu_is("znver1") ? SimdLevel::Sse2 : widest;
  return use == SimdUse::Tables ? tables : widest;
}

}  // namespace fernhook
