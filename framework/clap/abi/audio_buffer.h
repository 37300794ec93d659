// One audio port's channels for one process call.
#pragma once

#include "framework/clap/abi/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_audio_buffer {
  // Exactly one of the two is non-null for a port with channels: 32-bit or
  // 64-bit samples, one pointer per channel.
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;  // of this buffer, in samples
  // Bit n set: channel n holds one value for the whole block (only the
  // first sample need be read). A writer that cannot promise it clears it.
  uint64_t constant_mask;
} clap_audio_buffer_t;

#ifdef __cplusplus
}
#endif
