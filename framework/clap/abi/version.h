// The ABI version carried by the entry, the descriptor and the host object.
#pragma once

#include "framework/clap/abi/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_version {
  // A change of major breaks the ABI; minor adds to it; revision fixes it.
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 2

// Initializer for the version these declarations describe (1.2.2).
#define CLAP_VERSION_INIT \
  { (uint32_t) CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION }

// Compile-time comparisons against the declared version.
#define CLAP_VERSION_LT(maj, min, rev)                                                            \
  ((CLAP_VERSION_MAJOR < (maj)) || ((maj) == CLAP_VERSION_MAJOR && CLAP_VERSION_MINOR < (min)) || \
   ((maj) == CLAP_VERSION_MAJOR && (min) == CLAP_VERSION_MINOR && CLAP_VERSION_REVISION < (rev)))
#define CLAP_VERSION_EQ(maj, min, rev)                               \
  (((maj) == CLAP_VERSION_MAJOR) && ((min) == CLAP_VERSION_MINOR) && \
   ((rev) == CLAP_VERSION_REVISION))
#define CLAP_VERSION_GE(maj, min, rev) (!CLAP_VERSION_LT(maj, min, rev))

static const CLAP_CONSTEXPR clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;

// Every 1.x peer can talk to every other; the 0.x releases predate the
// stable ABI and must be refused.
static inline CLAP_CONSTEXPR bool clap_version_is_compatible(const clap_version_t v) {
  return v.major >= 1;
}

#ifdef __cplusplus
}
#endif
