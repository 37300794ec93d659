// The built Tolvanel.clap, loaded once per fuzz process the way a host loads it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/identity.h"
#include "tools/clap_host/clap_host.h"

namespace fuzz {

// The plug-in's log would drown the fuzzer's own output; TOLVANEL_LOG set by
// the caller (say to /dev/stderr while reproducing a crash) wins.
inline void quiet_plugin_log() { setenv("TOLVANEL_LOG", "/dev/null", 0); }

// TOLVANEL_FUZZ_CLAP names another build of the bundle.
inline std::shared_ptr<tools::clap_host::Library> clap_library() {
  static const std::shared_ptr<tools::clap_host::Library> library = [] {
    quiet_plugin_log();
    const char* path = std::getenv("TOLVANEL_FUZZ_CLAP");
    std::string error;
    auto loaded = tools::clap_host::Library::open(path != nullptr ? path : TOLVANEL_CLAP_PATH, &error);
    if (!loaded) {
      std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
      std::abort();
    }
    return loaded;
  }();
  return library;
}

inline std::unique_ptr<tools::clap_host::Plugin> create_plugin(tools::clap_host::Host& host) {
  std::string error;
  auto plugin = tools::clap_host::Plugin::create(clap_library(), host, std::string(tolvanel::kPluginInfo.clap_id), &error);
  if (!plugin) {
    std::fprintf(stderr, "cannot create the plug-in: %s\n", error.c_str());
    std::abort();
  }
  return plugin;
}

}  // namespace fuzz
