// The factory that lists the plug-ins of a library and creates them.
#pragma once

#include "framework/clap/abi/host.h"
#include "framework/clap/abi/macros.h"
#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

// Identifier handed to clap_plugin_entry.get_factory (19 characters).
static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// Every call is [thread-safe].
typedef struct clap_plugin_factory {
  uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);

  // The descriptor at index, or null; it lives as long as the library is
  // initialized.
  const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(
      const struct clap_plugin_factory* factory, uint32_t index);

  // A new instance of the plug-in with that id, or null. The instance is not
  // usable before its init. The host object must outlive it.
  const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

#ifdef __cplusplus
}
#endif
