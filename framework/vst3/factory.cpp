#include "framework/vst3/factory.h"

#include <cstring>
#include <exception>
#include <new>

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

uint32 PLUGIN_API Factory::addRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API Factory::release() {
  const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

tresult PLUGIN_API Factory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  *info = PFactoryInfo{};
  copy_utf8(info_.vendor, info->vendor, PFactoryInfo::kNameSize);
  copy_utf8(info_.url, info->url, PFactoryInfo::kURLSize);
  copy_utf8(info_.email, info->email, PFactoryInfo::kEmailSize);
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

int32 PLUGIN_API Factory::countClasses() { return 1; }

tresult PLUGIN_API Factory::getClassInfo(int32 index, PClassInfo* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  *info = PClassInfo{};
  std::memcpy(info->cid, info_.vst3_class_id.data(), sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  copy_utf8(kVstAudioEffectClass, info->category, PClassInfo::kCategorySize);
  copy_utf8(info_.name, info->name, PClassInfo::kNameSize);
  return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  *info = PClassInfo2{};
  std::memcpy(info->cid, info_.vst3_class_id.data(), sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  copy_utf8(kVstAudioEffectClass, info->category, PClassInfo::kCategorySize);
  copy_utf8(info_.name, info->name, PClassInfo::kNameSize);
  info->classFlags = 0;
  copy_utf8(info_.vst3_subcategories, info->subCategories, PClassInfo2::kSubCategoriesSize);
  copy_utf8(info_.vendor, info->vendor, PClassInfo2::kVendorSize);
  copy_utf8(info_.version, info->version, PClassInfo2::kVersionSize);
  copy_utf8(kSdkVersion, info->sdkVersion, PClassInfo2::kVersionSize);
  return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  *info = PClassInfoW{};
  std::memcpy(info->cid, info_.vst3_class_id.data(), sizeof(TUID));
  info->cardinality = PClassInfo::kManyInstances;
  copy_utf8(kVstAudioEffectClass, info->category, PClassInfo::kCategorySize);
  copy_utf16(info_.name, info->name, PClassInfo::kNameSize);
  info->classFlags = 0;
  copy_utf8(info_.vst3_subcategories, info->subCategories, PClassInfoW::kSubCategoriesSize);
  copy_utf16(info_.vendor, info->vendor, PClassInfoW::kVendorSize);
  copy_utf16(info_.version, info->version, PClassInfoW::kVersionSize);
  copy_utf16(kSdkVersion, info->sdkVersion, PClassInfoW::kVersionSize);
  return kResultOk;
}

tresult PLUGIN_API Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  if (std::memcmp(cid, info_.vst3_class_id.data(), sizeof(TUID)) != 0) return kNoInterface;

  Component* component = nullptr;
  try {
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
  component->release();
  return result;
}

tresult PLUGIN_API Factory::setHostContext(FUnknown*) { return kResultOk; }

}  // namespace framework::vst3
