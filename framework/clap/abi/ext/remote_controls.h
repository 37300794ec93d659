// Remote controls: pages of eight parameters that a host maps onto a
// controller's knobs.
#pragma once

#include "framework/clap/abi/id.h"
#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/string_sizes.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
// The last draft id, identical in layout; hosts from before 1.2 ask for it.
static const CLAP_CONSTEXPR char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

enum { CLAP_REMOTE_CONTROLS_COUNT = 8 };

typedef struct clap_remote_controls_page {
  char section_name[CLAP_NAME_SIZE];
  clap_id page_id;
  char page_name[CLAP_NAME_SIZE];
  // CLAP_INVALID_ID leaves a knob unassigned.
  clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
  // The page belongs to the loaded preset rather than to the plug-in.
  bool is_for_preset;
} clap_remote_controls_page_t;

typedef struct clap_plugin_remote_controls {
  // [main-thread]
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
  // [main-thread]
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index,
                      clap_remote_controls_page_t* page);
} clap_plugin_remote_controls_t;

typedef struct clap_host_remote_controls {
  // The pages changed. [main-thread]
  void(CLAP_ABI* changed)(const clap_host_t* host);
  // The plug-in would like this page shown. [main-thread]
  void(CLAP_ABI* suggest_page)(const clap_host_t* host, clap_id page_id);
} clap_host_remote_controls_t;

#ifdef __cplusplus
}
#endif
