// The one symbol a plug-in library exports: clap_entry.
#pragma once

#include "framework/clap/abi/macros.h"
#include "framework/clap/abi/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_entry {
  clap_version_t clap_version;  // the version the library implements

  // Called once after the library is loaded, with the path of the .clap
  // file. Hosts may call it again; a library counts the calls and does its
  // set-up once. Answers false when the library cannot be used.
  bool(CLAP_ABI* init)(const char* plugin_path);

  // Balances init; after the last one the library may be unloaded.
  void(CLAP_ABI* deinit)(void);

  // The factory with that identifier (such as CLAP_PLUGIN_FACTORY_ID), or
  // null. Valid between init and deinit. [thread-safe]
  const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// Defined by the plug-in library; looked up by name with dlsym.
CLAP_EXPORT extern const clap_plugin_entry_t clap_entry;

#ifdef __cplusplus
}
#endif
