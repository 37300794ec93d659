// The plug-in instance and the descriptor that identifies its kind.
#pragma once

#include "framework/clap/abi/host.h"
#include "framework/clap/abi/macros.h"
#include "framework/clap/abi/process.h"
#include "framework/clap/abi/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_descriptor {
  clap_version_t clap_version;  // the version the plug-in implements

  // Reverse-domain identifier, unique across plug-ins ("com.maker.product").
  // id and name are mandatory; the other texts may be null or empty.
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;

  // Null-terminated list of feature strings (see plugin_features.h) that a
  // host uses to sort and search its plug-in list.
  const char* const* features;
} clap_plugin_descriptor_t;

// Thread notes: [main-thread] calls come from the host's main thread,
// [audio-thread] ones from its processing thread, and [active] or
// [!active] state whether the plug-in must be activated at the time.
typedef struct clap_plugin {
  const clap_plugin_descriptor_t* desc;

  void* plugin_data;  // reserved for the plug-in

  // Completes construction once the host is ready; nothing but destroy may
  // be called before it. [main-thread]
  bool(CLAP_ABI* init)(const struct clap_plugin* plugin);

  // Frees the instance; any active state is ended first by the host.
  // [main-thread & !active]
  void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);

  // Prepares for processing at a sample rate with blocks of
  // min_frames_count..max_frames_count samples. Allocation belongs here.
  // [main-thread & !active]
  bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate,
                           uint32_t min_frames_count, uint32_t max_frames_count);
  // [main-thread & active]
  void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);

  // Called before the first process of a run. [audio-thread & active & !processing]
  bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
  // [audio-thread & active & processing]
  void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);

  // Clears every buffer, voice and envelope, as after a transport jump.
  // [audio-thread & active]
  void(CLAP_ABI* reset)(const struct clap_plugin* plugin);

  // Renders one block. [audio-thread & active & processing]
  clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin,
                                         const clap_process_t* process);

  // The plug-in's part of an extension, or null. [thread-safe]
  const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);

  // Called after the plug-in asked for it with clap_host.request_callback.
  // [main-thread]
  void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

#ifdef __cplusplus
}
#endif
