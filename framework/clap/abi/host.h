// The object through which a plug-in reaches its host.
#pragma once

#include "framework/clap/abi/macros.h"
#include "framework/clap/abi/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_host {
  clap_version_t clap_version;  // the version the host implements

  void* host_data;  // reserved for the host

  // Identity of the host; url and version may be null.
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;

  // The host's part of an extension, or null when the host does not offer
  // it. [thread-safe]
  const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);

  // Asks for deactivate then activate, to apply a change that needs it.
  // [thread-safe]
  void(CLAP_ABI* request_restart)(const struct clap_host* host);

  // Asks the host to activate and start processing (a sleeping plug-in that
  // has work to do). [thread-safe]
  void(CLAP_ABI* request_process)(const struct clap_host* host);

  // Asks for a later call of clap_plugin.on_main_thread. [thread-safe]
  void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

#ifdef __cplusplus
}
#endif
