#pragma once
// The CLAP entry of a product: `make_entry<P>()` builds the clap_plugin_entry_t
// that the library exports as `clap_entry`, for a plug-in type P with a static
// `info()` answering its PluginInfo. Nothing runs when the library is loaded.

#include <exception>
#include <memory>
#include <string_view>

#include "framework/clap/abi/all.h"
#include "framework/clap/instance.h"
#include "framework/core/log.h"

namespace framework::clap {

template <typename P>
struct Entry {
  static const Descriptor& descriptor() {
    static const Descriptor d(P::info());
    return d;
  }

  static bool init(const char*) {
    log_init();
    return true;
  }
  static void deinit() {}

  static const void* get_factory(const char* factory_id) {
    if (factory_id == nullptr || std::string_view(factory_id) != CLAP_PLUGIN_FACTORY_ID) return nullptr;
    return &factory;
  }

  static uint32_t count(const clap_plugin_factory_t*) { return 1; }

  static const clap_plugin_descriptor_t* get_descriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index == 0 ? &descriptor().descriptor : nullptr;
  }

  static const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t* host, const char* plugin_id) {
    if (host == nullptr || plugin_id == nullptr || std::string_view(plugin_id) != P::info().clap_id) return nullptr;
    if (!clap_version_is_compatible(host->clap_version)) return nullptr;
    try {
      auto* instance = new Instance(host, P::info(), &descriptor().descriptor, std::make_unique<P>());
      return instance->clap_plugin();
    } catch (const std::exception& e) {
      log(LogLevel::Error, "framework::clap", "Could not create the plug-in: {}", e.what());
      return nullptr;
    }
  }

  static constexpr clap_plugin_factory_t factory{&count, &get_descriptor, &create};
};

template <typename P>
constexpr clap_plugin_entry_t make_entry() {
  return clap_plugin_entry_t{CLAP_VERSION_INIT, &Entry<P>::init, &Entry<P>::deinit, &Entry<P>::get_factory};
}

}  // namespace framework::clap
