/*
 * Implements the host side the tests drive a plug-in through. Module opens the library, requires
 * its three entry points, enters it and keeps its factory; Instance creates a component from that
 * factory, queries the processor and controller, and steps it through setup, activation and
 * processing. Instance::process wraps one stereo output bus around the left and right vectors, and
 * MemoryStream carries getState and setState bytes, with faults that can be chosen to fail reads,
 * writes, seeks and tells in set ways. ParamChanges and EventList are filled by chained calls and
 * passed straight into a process call.
 */
#include "vst3_host/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vst3_host {

// *read is zeroed first, so every failure reports nothing read. With 10 bytes, position 8 and 5
// asked for, n is 2.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 bytes, int32* read) {
  if (read != nullptr) *read = 0;
  if (fault == Fault::ReadFails) return kResultFalse;
  if (buffer == nullptr || bytes < 0) return kInvalidArgument;
  int64 available = int64(data.size()) - position;
  // A stream that ends early hands over half of what it has, then nothing.
  if (fault == Fault::ShortRead) available = std::max<int64>(0, int64(data.size()) / 2 - position);
  // The clamp also turns a position past the end into a read of 0 bytes.
  const int32 n = int32(std::clamp<int64>(available, 0, bytes));
  std::memcpy(buffer, data.data() + position, std::size_t(n));
  position += n;
  if (read != nullptr) *read = n;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 bytes, int32* written) {
  // Counted before any check, so failed and rejected writes count too.
  ++writes;
  if (written != nullptr) *written = 0;
  if (fault == Fault::WriteFails) return kResultFalse;
  if (buffer == nullptr || bytes < 0) return kInvalidArgument;
  // ShortWrite keeps half, rounded down (7 becomes 3), yet still answers kResultOk, so only
  // *written shows the loss.
  const int32 n = fault == Fault::ShortWrite ? bytes / 2 : bytes;
  // A position past the end grows the data, and the gap is filled with zero bytes.
  if (int64(data.size()) < position + n) data.resize(std::size_t(position + n));
  std::memcpy(data.data() + position, buffer, std::size_t(n));
  position += n;
  if (written != nullptr) *written = n;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  if (fault == Fault::SeekFails) return kResultFalse;
  int64 end = int64(data.size());
  if (fault == Fault::EndBeyondCap) end = position + 0x10000000 + 1;
  if (fault == Fault::EndBeyond32Bits) end = position + (int64(1) << 32) + 16;
  if (fault == Fault::EndBeforePosition) end = position - 10;
  // Any mode other than kIBSeekCur or kIBSeekEnd is taken as absolute.
  int64 target = pos;
  if (mode == kIBSeekCur) target = position + pos;
  if (mode == kIBSeekEnd) target = end + pos;
  if (target < 0) return kResultFalse;
  // The faulty ends are only reported; the real position stays in the data.
  if (fault == Fault::None || fault == Fault::ShortRead || mode != kIBSeekEnd) position = target;
  if (result != nullptr) *result = target;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  if (fault == Fault::TellFails || pos == nullptr) return kResultFalse;
  *pos = position;
  return kResultOk;
}

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& offset, ParamValue& value) {
  if (index < 0 || index >= int32(points_.size())) return kInvalidArgument;
  offset = points_[std::size_t(index)].first;
  value = points_[std::size_t(index)].second;
  return kResultOk;
}

// Points are appended in call order, neither sorted nor merged, and index becomes the new point's
// place.
tresult PLUGIN_API ParamQueue::addPoint(int32 offset, ParamValue value, int32& index) {
  index = int32(points_.size());
  points_.emplace_back(offset, value);
  return kResultOk;
}

IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index) {
  return index >= 0 && index < int32(queues_.size()) ? queues_[std::size_t(index)].get() : nullptr;
}

// One queue per id: a known id gets its existing queue back after a linear search; a new one is
// appended.
IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index) {
  for (std::size_t i = 0; i < queues_.size(); ++i) {
    if (queues_[i]->getParameterId() == id) {
      index = int32(i);
      return queues_[i].get();
    }
  }
  index = int32(queues_.size());
  queues_.push_back(std::make_unique<ParamQueue>(id));
  return queues_.back().get();
}

// Calls chain, so add(1, 0, 0.2).add(1, 64, 0.8) gives one queue with two points; index is reused
// as the point index and then dropped.
ParamChanges& ParamChanges::add(ParamID id, int32 offset, ParamValue value) {
  int32 index = 0;
  IParamValueQueue* queue = addParameterData(id, index);
  queue->addPoint(offset, value, index);
  return *this;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= int32(events.size())) return kInvalidArgument;
  e = events[std::size_t(index)];
  return kResultOk;
}

// noteId -1 leaves the note unidentified.
EventList& EventList::note_on(int32 offset, int16 pitch, float velocity, int32 bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = -1;
  events.push_back(e);
  return *this;
}

// No bus argument, so busIndex stays 0 from the value-initialisation.
EventList& EventList::note_off(int32 offset, int16 pitch, float velocity) {
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = velocity;
  e.noteOff.noteId = -1;
  events.push_back(e);
  return *this;
}

// Each unit is encoded alone, with no surrogate pairing; 0xE9 becomes 0xC3 0xA9. Null gives an
// empty string.
std::string to_utf8(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    const char32_t c = *text;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  // The tests' texts stay within the basic plane.
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += char16_t(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      out += char16_t(((b & 0x1F) << 6) | (text[i + 1] & 0x3F));
      i += 2;
    } else {
      out += char16_t(((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
      i += 3;
    }
  }
  return out;
}

tresult PLUGIN_API HostApplication::getName(String128 name) {
  // String128 holds 128 units, enough for this name and its terminator.
  const std::u16string text = to_utf16("Tolvanel test host");
  std::copy(text.begin(), text.end(), name);
  name[text.size()] = 0;
  return kResultOk;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* string) {
  if (id == nullptr || string == nullptr) return kInvalidArgument;
  strings_[id] = string;
  return kResultOk;
}

// Copies at most size_in_bytes / sizeof(TChar) - 1 units and then a terminator: 8 bytes of 2-byte
// units give 3 units and a 0. Less room than one TChar fails.
tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* string, uint32 size_in_bytes) {
  const auto it = id != nullptr ? strings_.find(id) : strings_.end();
  if (it == strings_.end() || string == nullptr || size_in_bytes < sizeof(TChar)) return kResultFalse;
  const std::size_t n = std::min<std::size_t>(it->second.size(), size_in_bytes / sizeof(TChar) - 1);
  std::copy_n(it->second.begin(), n, string);
  string[n] = 0;
  return kResultOk;
}

Module::Module(const std::string& path) {
  // Under AddressSanitizer the library stays mapped after dlclose, so that what
  // its dependencies allocated when loaded stays reachable.
#if defined(__SANITIZE_ADDRESS__)
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  using EntryFn = bool (*)(void*);
  using FactoryFn = IPluginFactory* (*)();
  auto entry = reinterpret_cast<EntryFn>(dlsym(handle_, "ModuleEntry"));
  auto get_factory = reinterpret_cast<FactoryFn>(dlsym(handle_, "GetPluginFactory"));
  // All three entry points are required, even though ModuleExit is looked up again on destruction.
  if (entry == nullptr || get_factory == nullptr || dlsym(handle_, "ModuleExit") == nullptr) {
    error_ = "missing entry point";
    return;
  }
  // Remembered so the destructor calls ModuleExit only after an entry that succeeded.
  entered_ = entry(handle_);
  if (!entered_) {
    error_ = "ModuleEntry answered false";
    return;
  }
  factory_ = get_factory();
  if (factory_ == nullptr) error_ = "GetPluginFactory answered null";
}

// Undoes construction in reverse order: factory, then ModuleExit, then the library itself.
Module::~Module() {
  if (factory_ != nullptr) factory_->release();
  if (entered_) {
    auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    if (exit != nullptr) exit();
  }
  if (handle_ != nullptr) dlclose(handle_);
}

void* Module::symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

Instance::Instance(IPluginFactory* factory, const TUID class_id) {
  void* obj = nullptr;
  // On either failure component stays null and the other pointers are never set.
  if (factory == nullptr || factory->createInstance(class_id, IComponent_iid, &obj) != kResultOk) return;
  component = static_cast<IComponent*>(obj);
  if (component->initialize(&host) != kResultOk) {
    component->release();
    component = nullptr;
    return;
  }
  processor = query<IAudioProcessor>(IAudioProcessor_iid);
  controller = query<IEditController>(IEditController_iid);
  // Registered after creation, and cleared again before the controller is released.
  if (controller != nullptr) controller->setComponentHandler(&handler);
}

Instance::~Instance() {
  // Processing and activation are turned off before any interface is released.
  stop();
  if (controller != nullptr) {
    controller->setComponentHandler(nullptr);
    controller->release();
  }
  if (processor != nullptr) processor->release();
  if (component != nullptr) {
    component->terminate();
    component->release();
  }
}

// Expects processor and component to be set. Each flag is raised only after its step succeeds, so
// stop undoes just what took effect.
bool Instance::start(double sample_rate, int32 max_block) {
  ProcessSetup setup{kRealtime, kSample32, max_block, sample_rate};
  if (processor->setupProcessing(setup) != kResultOk) return false;
  if (component->setActive(true) != kResultOk) return false;
  active_ = true;
  if (processor->setProcessing(true) != kResultOk) return false;
  processing_ = true;
  return true;
}

void Instance::stop() {
  if (processing_) processor->setProcessing(false);
  if (active_) component->setActive(false);
  processing_ = active_ = false;
}

tresult Instance::process(int32 samples, ParamChanges* changes, EventList* events, Vst::ProcessContext* context) {
  // The marker 1234.0f stays wherever the plug-in writes nothing, so tests can tell untouched
  // samples apart.
  left.assign(std::size_t(samples), 1234.0f);
  right.assign(std::size_t(samples), 1234.0f);
  // These pointers are only valid for this call; the next call reallocates the vectors.
  float* channels[2] = {left.data(), right.data()};
  AudioBusBuffers output;
  output.numChannels = 2;
  output.channelBuffers32 = channels;
  ProcessData data;
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = samples;
  data.numOutputs = 1;
  data.outputs = &output;
  data.inputParameterChanges = changes;
  data.inputEvents = events;
  data.processContext = context;
  return processor->process(data);
}

tresult Instance::flush(ParamChanges& changes) {
  // Zero samples and no buses: only the parameter changes reach the plug-in.
  ProcessData data;
  data.symbolicSampleSize = kSample32;
  data.numSamples = 0;
  data.inputParameterChanges = &changes;
  return processor->process(data);
}

std::string Instance::save() {
  MemoryStream stream;
  // A failed getState returns an empty string, the same as an empty state.
  return component->getState(&stream) == kResultOk ? stream.data : std::string();
}

tresult Instance::load(const std::string& bytes) {
  // The stream starts at position 0 over a copy of the bytes.
  MemoryStream stream(bytes);
  return component->setState(&stream);
}

}  // namespace vst3_host
