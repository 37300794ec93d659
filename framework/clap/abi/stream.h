// Byte streams through which the host hands state to the plug-in and takes it
// back. Both calls may move fewer bytes than asked; callers loop.
#pragma once

#include "framework/clap/abi/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_istream {
  void* ctx;  // owned by the host

  // Reads up to size bytes into buffer. Answers the count read, 0 at the end
  // of the stream, or a negative number on error.
  int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
  void* ctx;  // owned by the host

  // Writes up to size bytes from buffer. Answers the count written or a
  // negative number on error.
  int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

#ifdef __cplusplus
}
#endif
