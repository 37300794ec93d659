// State: the plug-in's saved settings, kept by the host in its project.
#pragma once

#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/stream.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_STATE[] = "clap.state";

typedef struct clap_plugin_state {
  // Writes the whole state to the stream. [main-thread]
  bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  // Replaces the state with the one read from the stream. [main-thread]
  bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
  // The state changed in a way the host cannot see (not through a
  // parameter), so its project is unsaved. [main-thread]
  void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

#ifdef __cplusplus
}
#endif
