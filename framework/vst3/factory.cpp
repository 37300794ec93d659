/*
 * Implements the host-facing plug-in factory, which describes one audio-effect class built from
 * the PluginInfo and creates Component instances around plug-ins made by the create callback.
 * queryInterface answers any of the four factory interfaces with the same IPluginFactory3 pointer,
 * and RefCount decides when release deletes the factory. The three class-info calls share one
 * template, and createInstance turns exceptions from construction into result codes before handing
 * the caller a reference through the component's own queryInterface.
 */
#include "framework/vst3/factory.h"

#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

#include "framework/core/log.h"
#include "framework/vst3/component.h"
#include "framework/vst3/strings.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace framework::vst3 {

using namespace Steinberg;

namespace {
constexpr std::string_view kLogTarget = "framework::vst3";

bool same_iid(const void* a, const void* b) { return FUnknownPrivate::iidEqual(a, b); }
}  // namespace

Factory::Factory(const PluginInfo& info, CreatePlugin create) : info_(info), create_(create) {}

tresult PLUGIN_API Factory::queryInterface(const TUID iid, void** obj) {
  // obj is cleared before iid is checked, so on every later failure the caller finds null.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPluginFactory_iid) || same_iid(iid, IPluginFactory2_iid) ||
      same_iid(iid, IPluginFactory3_iid)) {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  return kNoInterface;
}

uint32 PLUGIN_API Factory::addRef() { return references_.add(); }

uint32 PLUGIN_API Factory::release() {
  const uint32 left = references_.remove();
  // The destructor is private, so reaching zero here is the only way the factory is destroyed.
  if (left == 0) delete this;
  return left;
}

tresult PLUGIN_API Factory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  *info = PFactoryInfo{};
  copy_text(info_.vendor, info->vendor);
  copy_text(info_.url, info->url);
  copy_text(info_.email, info->email);
  // Declares Unicode support, matching getClassInfoUnicode, which fills the UTF-16 fields.
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

// Always one; describe_class accordingly rejects every index but 0.
int32 PLUGIN_API Factory::countClasses() { return 1; }

namespace {

// The one class, in each of the three forms of class information.
template <typename Info>
tresult describe_class(const PluginInfo& plugin, int32 index, Info* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  *info = Info{};
  // Reads sizeof(TUID) bytes from the class id, the same bytes createInstance compares against.
  std::memcpy(info->cid, plugin.vst3_class_id.data(), sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  copy_text(kVstAudioEffectClass, info->category);
  copy_text(plugin.name, info->name);
  // PClassInfo has none of these fields; if constexpr keeps them out of that instantiation.
  if constexpr (!std::is_same_v<Info, PClassInfo>) {
    info->classFlags = 0;
    copy_text(plugin.vst3_subcategories, info->subCategories);
    copy_text(plugin.vendor, info->vendor);
    copy_text(plugin.version, info->version);
    copy_text(kSdkVersion, info->sdkVersion);
  }
  return kResultOk;
}

}  // namespace

tresult PLUGIN_API Factory::getClassInfo(int32 index, PClassInfo* info) { return describe_class(info_, index, info); }

tresult PLUGIN_API Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  return describe_class(info_, index, info);
}

tresult PLUGIN_API Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  return describe_class(info_, index, info);
}

tresult PLUGIN_API Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  if (std::memcmp(cid, info_.vst3_class_id.data(), sizeof(TUID)) != 0) return kNoInterface;

  Component* component = nullptr;
  try {
    // Both create_() and the Component constructor may throw. bad_alloc is caught first because it
    // also derives from std::exception.
    component = new Component(info_, create_());
  } catch (const std::bad_alloc&) {
    log(LogLevel::Error, kLogTarget, "Failed to create an instance: out of memory");
    return kOutOfMemory;
  } catch (const std::exception& e) {
    log(LogLevel::Error, kLogTarget, "Failed to create an instance: {}", e.what());
    return kInternalError;
  } catch (...) {
    log(LogLevel::Error, kLogTarget, "Failed to create an instance");
    return kInternalError;
  }
  // The caller's reference comes from queryInterface; ours goes.
  const tresult result = component->queryInterface(reinterpret_cast<const char*>(iid), obj);
  // If queryInterface failed, this release brings the count to zero and deletes the component, and
  // obj stays null.
  component->release();
  return result;
}

// The host context is neither kept nor used.
tresult PLUGIN_API Factory::setHostContext(FUnknown*) { return kResultOk; }

}  // namespace framework::vst3
