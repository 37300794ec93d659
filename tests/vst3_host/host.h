#pragma once
// A small VST 3 host for tests: it loads a bundle's shared library, talks to
// its factory and component through the SDK interfaces only, and supplies the
// host-side objects (streams, parameter changes, events, host context).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace vst3_host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Host objects live on the test's stack and outlive every plug-in reference,
// so their reference counts only count.
#define VST3_HOST_REFCOUNT                                  \
  uint32 PLUGIN_API addRef() override { return ++refs; }    \
  uint32 PLUGIN_API release() override { return --refs; }  \
  uint32 refs = 1;

template <typename I>
tresult answer_interface(I* self, const TUID asked, const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(asked, FUnknown_iid) || FUnknownPrivate::iidEqual(asked, iid)) {
    self->addRef();
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// A byte stream in memory, with the faults a host's stream can have.
class MemoryStream final : public IBStream {
 public:
  enum class Fault {
    None,
    WriteFails,         // write answers an error
    ShortWrite,         // write stores half and says so
    TellFails,          // tell answers an error
    SeekFails,          // seek answers an error
    EndBeyondCap,       // the end lies 256 MiB + 1 past the position
    EndBeyond32Bits,    // the end lies 2^32 + 16 past the position
    EndBeforePosition,  // the end lies before the position
    ReadFails,          // read answers an error
    ShortRead,          // the stream ends before the end it reported
  };

  MemoryStream() = default;
  explicit MemoryStream(std::string bytes, Fault fault = Fault::None) : data(std::move(bytes)), fault(fault) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IBStream_iid, obj);
  }
  VST3_HOST_REFCOUNT

  tresult PLUGIN_API read(void* buffer, int32 bytes, int32* read) override;
  tresult PLUGIN_API write(void* buffer, int32 bytes, int32* written) override;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
  tresult PLUGIN_API tell(int64* pos) override;

  std::string data;
  int64 position = 0;
  Fault fault = Fault::None;
  int writes = 0;
};

class ParamQueue final : public IParamValueQueue {
 public:
  explicit ParamQueue(ParamID id) : id_(id) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IParamValueQueue_iid, obj);
  }
  VST3_HOST_REFCOUNT

  ParamID PLUGIN_API getParameterId() override { return id_; }
  int32 PLUGIN_API getPointCount() override { return int32(points_.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override;

 private:
  ParamID id_;
  std::vector<std::pair<int32, ParamValue>> points_;
};

class ParamChanges final : public IParameterChanges {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IParameterChanges_iid, obj);
  }
  VST3_HOST_REFCOUNT

  int32 PLUGIN_API getParameterCount() override { return int32(queues_.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

  // Adds a point to the queue of `id`, making the queue when needed.
  ParamChanges& add(ParamID id, int32 offset, ParamValue value);

 private:
  std::vector<std::unique_ptr<ParamQueue>> queues_;
};

class EventList final : public IEventList {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IEventList_iid, obj);
  }
  VST3_HOST_REFCOUNT

  int32 PLUGIN_API getEventCount() override { return int32(events.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  tresult PLUGIN_API addEvent(Event& e) override {
    events.push_back(e);
    return kResultOk;
  }

  EventList& note_on(int32 offset, int16 pitch, float velocity, int32 bus = 0);
  EventList& note_off(int32 offset, int16 pitch, float velocity = 0.0f);

  std::vector<Event> events;
};

class HostApplication final : public IHostApplication {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IHostApplication_iid, obj);
  }
  VST3_HOST_REFCOUNT

  tresult PLUGIN_API getName(String128 name) override;
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
    if (obj != nullptr) *obj = nullptr;
    return kNotImplemented;
  }
};

class ComponentHandler final : public IComponentHandler {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IComponentHandler_iid, obj);
  }
  VST3_HOST_REFCOUNT

  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32 flags) override {
    restarts.push_back(flags);
    return kResultOk;
  }

  std::vector<int32> restarts;
};

class AttributeList final : public IAttributeList {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IAttributeList_iid, obj);
  }
  VST3_HOST_REFCOUNT

  tresult PLUGIN_API setInt(AttrID, int64) override { return kResultFalse; }
  tresult PLUGIN_API getInt(AttrID, int64&) override { return kResultFalse; }
  tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
  tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
  tresult PLUGIN_API setString(AttrID id, const TChar* string) override;
  tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 size_in_bytes) override;
  tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
  tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

 private:
  std::map<std::string, std::u16string> strings_;
};

std::string to_utf8(const char16_t* text);
std::u16string to_utf16(std::string_view text);

// A loaded bundle: dlopen, ModuleEntry and GetPluginFactory; the destructor
// releases the factory, calls ModuleExit and closes the library.
class Module {
 public:
  explicit Module(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool loaded() const { return factory_ != nullptr; }
  const std::string& error() const { return error_; }
  IPluginFactory* factory() const { return factory_; }
  // A symbol the library exports (test plug-ins expose probes this way).
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  IPluginFactory* factory_ = nullptr;
  bool entered_ = false;
  std::string error_;
};

// One plug-in instance with its interfaces, initialized with a host context
// and a component handler; the destructor terminates and releases it.
class Instance {
 public:
  Instance(IPluginFactory* factory, const TUID class_id);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return component != nullptr && processor != nullptr && controller != nullptr; }

  // setupProcessing, setActive(true), setProcessing(true).
  bool start(double sample_rate = 48000.0, int32 max_block = 512);
  void stop();

  // Processes one block into `left` and `right` (resized to `samples`).
  tresult process(int32 samples, ParamChanges* changes = nullptr, EventList* events = nullptr,
                  Vst::ProcessContext* context = nullptr);
  // A block with no output buffers at all, as hosts flush parameters.
  tresult flush(ParamChanges& changes);

  std::string save();  // getState; "" on failure
  tresult load(const std::string& bytes);

  template <typename I>
  I* query(const TUID iid) {
    void* obj = nullptr;
    if (component == nullptr || component->queryInterface(iid, &obj) != kResultOk) return nullptr;
    return static_cast<I*>(obj);
  }

  HostApplication host;
  ComponentHandler handler;
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  std::vector<float> left;
  std::vector<float> right;

 private:
  bool processing_ = false;
  bool active_ = false;
};

}  // namespace vst3_host
