// Thread check: lets the plug-in ask the host which of the host's threads it
// is running on, to catch calls made from the wrong one.
#pragma once

#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

typedef struct clap_host_thread_check {
  // [thread-safe]
  bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);
  // True on the thread, or any thread of the pool, that runs process.
  // [thread-safe]
  bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

#ifdef __cplusplus
}
#endif
