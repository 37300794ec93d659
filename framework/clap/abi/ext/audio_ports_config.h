// Audio port configurations: named, ready-made port layouts that the host can
// offer the user to pick from (mono, stereo, with side chain...).
#pragma once

#include "framework/clap/abi/ext/audio_ports.h"
#include "framework/clap/abi/id.h"
#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/string_sizes.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

// Lets the host read every port of a configuration without selecting it.
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] =
    "clap.audio-ports-config-info/1";
static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] =
    "clap.audio-ports-config-info/draft-0";

typedef struct clap_audio_ports_config {
  clap_id id;
  char name[CLAP_NAME_SIZE];

  uint32_t input_port_count;
  uint32_t output_port_count;

  // The main ports, described here so the host need not select the
  // configuration to show them.
  bool has_main_input;
  uint32_t main_input_channel_count;
  const char* main_input_port_type;

  bool has_main_output;
  uint32_t main_output_channel_count;
  const char* main_output_port_type;
} clap_audio_ports_config_t;

// [main-thread]
typedef struct clap_plugin_audio_ports_config {
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index,
                      clap_audio_ports_config_t* config);
  // Applies a configuration; only while the plug-in is deactivated.
  bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

// [main-thread]
typedef struct clap_plugin_audio_ports_config_info {
  // The configuration in force, or CLAP_INVALID_ID.
  clap_id(CLAP_ABI* current_config)(const clap_plugin_t* plugin);
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_id config_id, uint32_t port_index,
                      bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_config_info_t;

// [main-thread]
typedef struct clap_host_audio_ports_config {
  void(CLAP_ABI* rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

#ifdef __cplusplus
}
#endif
