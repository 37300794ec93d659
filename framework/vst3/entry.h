#pragma once
// The library's VST 3 entry points. A product defines them once, in its entry
// file, with
//
//   FRAMEWORK_VST3_ENTRY(tolvanel::TolvanelPlugin)
//
// for a default-constructible Plugin type P with a static `P::info()` answering
// its PluginInfo (which lives as long as the library). This defines
// GetPluginFactory, ModuleEntry and ModuleExit with default visibility; loading
// the library runs none of our code.

#include <memory>

#include "framework/core/plugin.h"
#include "framework/vst3/factory.h"
#include "pluginterfaces/base/fplatform.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace framework::vst3 {

// A new factory, with one reference for the caller, on every call.
Steinberg::IPluginFactory* get_plugin_factory(const PluginInfo& info, CreatePlugin create);
// Sets up logging once per process.
bool module_entry();
bool module_exit();

template <typename P>
std::unique_ptr<Plugin> create_plugin() {
  return std::make_unique<P>();
}

}  // namespace framework::vst3

#define FRAMEWORK_VST3_ENTRY(PLUGIN_TYPE)                                                                \
  extern "C" {                                                                                           \
  SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {                          \
    return ::framework::vst3::get_plugin_factory(PLUGIN_TYPE::info(), &::framework::vst3::create_plugin<PLUGIN_TYPE>); \
  }                                                                                                      \
  SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return ::framework::vst3::module_entry(); }               \
  SMTG_EXPORT_SYMBOL bool ModuleExit() { return ::framework::vst3::module_exit(); }                      \
  }
