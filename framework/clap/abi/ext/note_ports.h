// Note ports: which note inputs and outputs the plug-in has and which event
// dialects each understands.
#pragma once

#include "framework/clap/abi/id.h"
#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/string_sizes.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

enum clap_note_dialect {
  CLAP_NOTE_DIALECT_CLAP = 1 << 0,      // clap_event_note and friends
  CLAP_NOTE_DIALECT_MIDI = 1 << 1,      // clap_event_midi, MIDI 1.0
  CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,  // MIDI 1.0 with per-note channels
  CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,     // clap_event_midi2
};

// What changed, for clap_host_note_ports.rescan.
enum {
  CLAP_NOTE_PORTS_RESCAN_ALL = 1 << 0,
  CLAP_NOTE_PORTS_RESCAN_NAMES = 1 << 1,
};

typedef struct clap_note_port_info {
  clap_id id;                   // stable across sessions
  uint32_t supported_dialects;  // bits of clap_note_dialect
  uint32_t preferred_dialect;   // one bit of clap_note_dialect
  char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

// [main-thread]
typedef struct clap_plugin_note_ports {
  uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
  bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                      clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

// [main-thread]
typedef struct clap_host_note_ports {
  uint32_t(CLAP_ABI* supported_dialects)(const clap_host_t* host);
  void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_note_ports_t;

#ifdef __cplusplus
}
#endif
