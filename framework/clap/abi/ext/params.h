// Parameters: the list the host shows and automates, their values and their
// texts. Values travel as plain numbers between min_value and max_value.
#pragma once

#include "framework/clap/abi/events.h"
#include "framework/clap/abi/id.h"
#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/string_sizes.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_PARAMS[] = "clap.params";

enum {
  // Whole numbers only; the host rounds and shows steps.
  CLAP_PARAM_IS_STEPPED = 1 << 0,
  // The range wraps around (a phase).
  CLAP_PARAM_IS_PERIODIC = 1 << 1,
  // Not shown to the user; still saved.
  CLAP_PARAM_IS_HIDDEN = 1 << 2,
  // Shown but not changeable by the host.
  CLAP_PARAM_IS_READONLY = 1 << 3,
  // The plug-in's bypass switch.
  CLAP_PARAM_IS_BYPASS = 1 << 4,

  // The host may automate it, globally or at the given scopes.
  CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
  CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
  CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
  CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
  CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,

  // The host may send modulation offsets, globally or at the given scopes.
  CLAP_PARAM_IS_MODULATABLE = 1 << 10,
  CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
  CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
  CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
  CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,

  // A change must reach process (or flush) to take effect.
  CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,

  // A stepped parameter whose steps are named choices.
  CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

// What the host must read again after clap_host_params.rescan.
enum {
  CLAP_PARAM_RESCAN_VALUES = 1 << 0,  // values changed (a state load)
  CLAP_PARAM_RESCAN_TEXT = 1 << 1,    // value texts changed
  CLAP_PARAM_RESCAN_INFO = 1 << 2,    // names, module paths, flags
  CLAP_PARAM_RESCAN_ALL = 1 << 3,     // the list itself; only while deactivated
};
typedef uint32_t clap_param_rescan_flags;

// What the host must forget about a parameter after clap_host_params.clear.
enum {
  CLAP_PARAM_CLEAR_ALL = 1 << 0,
  CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
  CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;

typedef struct clap_param_info {
  clap_id id;  // stable: host projects store automation under it
  clap_param_info_flags flags;

  // An opaque pointer the host hands back in parameter events, so the
  // plug-in can skip its id lookup. Valid until the list is rescanned.
  void* cookie;

  char name[CLAP_NAME_SIZE];    // display name
  char module[CLAP_PATH_SIZE];  // "/"-separated group path, may be empty

  double min_value;
  double max_value;
  double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
  // [main-thread]
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
  // [main-thread]
  bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index,
                           clap_param_info_t* param_info);
  // The current plain value. [main-thread]
  bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
  // Writes a null-terminated text of at most out_buffer_capacity bytes.
  // [main-thread]
  bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                char* out_buffer, uint32_t out_buffer_capacity);
  // [main-thread]
  bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                                const char* param_value_text, double* out_value);
  // Applies parameter events and collects the plug-in's own while no process
  // call runs. [active ? audio-thread : main-thread]
  void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                        const clap_output_events_t* out);
} clap_plugin_params_t;

typedef struct clap_host_params {
  // [main-thread]
  void(CLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
  // [main-thread]
  void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
  // Asks for a flush (or a process call) soon, so that the plug-in can
  // deliver parameter events it has queued. [thread-safe, not audio-thread]
  void(CLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

#ifdef __cplusplus
}
#endif
