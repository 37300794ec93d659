// Track info: the name, colour and channel layout of the host track that the
// plug-in sits on.
#pragma once

#include "framework/clap/abi/color.h"
#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/string_sizes.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
// The last draft id, identical in layout; hosts from before 1.2 offer it.
static const CLAP_CONSTEXPR char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

// Which fields of clap_track_info are set, and the kind of track.
enum {
  CLAP_TRACK_INFO_HAS_TRACK_NAME = (1 << 0),
  CLAP_TRACK_INFO_HAS_TRACK_COLOR = (1 << 1),
  CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = (1 << 2),
  CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = (1 << 3),
  CLAP_TRACK_INFO_IS_FOR_BUS = (1 << 4),
  CLAP_TRACK_INFO_IS_FOR_MASTER = (1 << 5),
};

typedef struct clap_track_info {
  uint64_t flags;
  char name[CLAP_NAME_SIZE];
  clap_color_t color;
  int32_t audio_channel_count;
  const char* audio_port_type;  // as in clap_audio_port_info
} clap_track_info_t;

typedef struct clap_plugin_track_info {
  // The track's info changed; read it again. [main-thread]
  void(CLAP_ABI* changed)(const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info {
  // [main-thread]
  bool(CLAP_ABI* get)(const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

#ifdef __cplusplus
}
#endif
