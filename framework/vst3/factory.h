#pragma once
// The VST 3 plug-in factory: it describes the one class the library offers and
// builds its instances.

#include <memory>

#include "framework/core/plugin.h"
#include "framework/vst3/ref_count.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace framework::vst3 {

using CreatePlugin = std::unique_ptr<Plugin> (*)();

// The SDK version our interfaces follow (the baseline hosts check against).
inline constexpr const char* kSdkVersion = "VST 3.6.14";

class Factory final : public Steinberg::IPluginFactory3 {
 public:
  // Starts with one reference, owned by the caller.
  Factory(const PluginInfo& info, CreatePlugin create);

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

 private:
  ~Factory() = default;

  RefCount references_;
  const PluginInfo& info_;
  CreatePlugin create_;
};

}  // namespace framework::vst3
