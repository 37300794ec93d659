#include "framework/vst3/entry.h"

#include <new>

#include "framework/core/log.h"

namespace framework::vst3 {

Steinberg::IPluginFactory* get_plugin_factory(const PluginInfo& info, CreatePlugin create) {
  // A host that skips ModuleEntry still gets its log.
  log_init();
  return new (std::nothrow) Factory(info, create);
}

bool module_entry() {
  log_init();
  return true;
}

bool module_exit() { return true; }

}  // namespace framework::vst3
