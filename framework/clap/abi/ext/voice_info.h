// Voice info: how many voices the plug-in plays, so a host can plan
// per-voice modulation.
#pragma once

#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";

enum {
  // Two notes with the same key and channel may sound at once (told apart
  // by note id).
  CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0,
};

typedef struct clap_voice_info {
  uint32_t voice_count;     // voices that can sound at once now
  uint32_t voice_capacity;  // voices the plug-in could be set to
  uint64_t flags;
} clap_voice_info_t;

typedef struct clap_plugin_voice_info {
  // [main-thread & active]
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_voice_info_t* info);
} clap_plugin_voice_info_t;

typedef struct clap_host_voice_info {
  // The voice info changed. [main-thread]
  void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_voice_info_t;

#ifdef __cplusplus
}
#endif
