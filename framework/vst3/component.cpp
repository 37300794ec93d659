/*
 * One object serves as the VST 3 component, the audio processor and the edit controller around
 * core_, sharing one parameter set. process() silences the output and collects the host's notes
 * and parameter points into block_. It then sorts them and replays them into core_.driver.
 * setupProcessing takes core_.guard, while process only tries it, so a block that cannot get the
 * guard stays silent and applies its changes directly. MIDI controllers map to hidden proxy
 * parameters whose values live in proxy_values_.
 */
#include "framework/vst3/component.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include <fmt/format.h>

#include "framework/core/denormals.h"
#include "framework/core/log.h"
#include "framework/params/formatters.h"
#include "framework/state/state.h"
#include "framework/vst3/strings.h"
#include "framework/vst3/view.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace framework::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr std::string_view kLogTarget = "framework::vst3";
// The event bus reports this many channels.
constexpr std::int32_t kEventChannels = 16;
// Parameter points and note events one block can carry before the excess
// parameter points fall back to their queue's last value.
constexpr std::size_t kMinBlockEvents = 8192;

bool same_iid(const TUID a, const TUID b) { return FUnknownPrivate::iidEqual(a, b); }

// A double host value as the 32-bit float the framework keeps. Finite values
// beyond the float range saturate instead of overflowing undefined.
float to_float(double value) {
  // 1e40 becomes +infinity. NaN and the infinities pass through the cast unchanged.
  if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max())) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

// Negative offsets are moved to the start of the block.
std::uint32_t sample_offset(int32 offset) { return offset > 0 ? static_cast<std::uint32_t>(offset) : 0u; }

// Prefetch maps to Buffered and offline to Offline. Any other mode, realtime included, maps to
// Realtime.
ProcessMode process_mode(int32 mode) {
  switch (mode) {
    case kPrefetch: return ProcessMode::Buffered;
    case kOffline: return ProcessMode::Offline;
    default: return ProcessMode::Realtime;
  }
}

// Only ASCII spaces are trimmed, at both ends.
std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

Component::Component(const PluginInfo& info, std::unique_ptr<Plugin> plugin)
    : info_(info), core_(std::move(plugin)) {
  // Every entry's group path goes into the unit tree, in table order.
  std::vector<std::string> paths;
  paths.reserve(core_.table.size());
  for (const ParamTableEntry& entry : core_.table.entries()) paths.push_back(entry.group);
  units_ = std::make_unique<UnitTree>(paths);
  param_units_.reserve(core_.table.size());
  // param_units_ runs parallel to the table, so getParameterInfo finds a unit by the parameter's
  // index.
  for (const ParamTableEntry& entry : core_.table.entries()) param_units_.push_back(units_->unit_of(entry.group));

  // Each proxy starts at its default, which getParamNormalized reports until the host sends a
  // value.
  for (std::size_t i = 0; i < kMidiProxies.size(); ++i) proxy_values_[i].store(kMidiProxies[i].default_value);

  block_.reserve(kMinBlockEvents);
  // There is room for one fallback point per table entry.
  overflow_.reserve(core_.table.size());
}

Component::~Component() {
  // Releases whatever references terminate has not already dropped.
  if (handler_ != nullptr) handler_->release();
  if (host_context_ != nullptr) host_context_->release();
}

// ---------------------------------------------------------------------------
// FUnknown

tresult PLUGIN_API Component::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;

  void* found = nullptr;
  // FUnknown and IPluginBase answer the IComponent pointer, so all three share one identity.
  if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPluginBase_iid) || same_iid(iid, IComponent_iid)) {
    found = static_cast<IComponent*>(this);
  } else if (same_iid(iid, IAudioProcessor_iid)) {
    found = static_cast<IAudioProcessor*>(this);
  } else if (same_iid(iid, IEditController_iid)) {
    found = static_cast<IEditController*>(this);
  } else if (same_iid(iid, IMidiMapping_iid)) {
    found = static_cast<IMidiMapping*>(this);
  } else if (same_iid(iid, IUnitInfo_iid)) {
    found = static_cast<IUnitInfo*>(this);
  } else if (same_iid(iid, INoteExpressionController_iid)) {
    found = static_cast<INoteExpressionController*>(this);
  } else if (same_iid(iid, IProcessContextRequirements_iid)) {
    found = static_cast<IProcessContextRequirements*>(this);
  } else if (same_iid(iid, ChannelContext::IInfoListener_iid)) {
    found = static_cast<ChannelContext::IInfoListener*>(this);
  }
  if (found == nullptr) return kNoInterface;
  // Each successful query hands out one reference, which the caller releases.
  addRef();
  *obj = found;
  return kResultOk;
}

uint32 PLUGIN_API Component::addRef() { return references_.add(); }

uint32 PLUGIN_API Component::release() {
  const uint32 left = references_.remove();
  // The last release deletes the object.
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------
// IPluginBase

tresult PLUGIN_API Component::initialize(FUnknown* context) {
  // A second initialize is refused without touching the context it already holds.
  if (initialized_) return kResultFalse;
  initialized_ = true;
  if (context != nullptr) {
    context->addRef();
    host_context_ = context;
    IHostApplication* host = nullptr;
    // The host application interface is used only to log its name, and is released right away.
    if (context->queryInterface(IHostApplication_iid, reinterpret_cast<void**>(&host)) == kResultOk &&
        host != nullptr) {
      String128 name{};
      if (host->getName(name) == kResultOk) {
        log(LogLevel::Debug, kLogTarget, "Host: {}", utf16_to_utf8(name, 128));
      }
      host->release();
    }
  }
  return kResultOk;
}

tresult PLUGIN_API Component::terminate() {
  // Deactivates first, then drops the handler under its mutex so that acquire_handler cannot hand
  // out a released pointer.
  setActive(false);
  {
    std::lock_guard lock(handler_mutex_);
    if (handler_ != nullptr) handler_->release();
    handler_ = nullptr;
  }
  if (host_context_ != nullptr) {
    host_context_->release();
    host_context_ = nullptr;
  }
  initialized_ = false;
  return kResultOk;
}

// ---------------------------------------------------------------------------
// IComponent

tresult PLUGIN_API Component::getControllerClassId(TUID) {
  // The component is its own edit controller.
  return kResultFalse;
}

tresult PLUGIN_API Component::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API Component::getBusCount(MediaType type, BusDirection dir) {
  // One audio output and one event input, nothing else.
  if (type == kAudio) return dir == kOutput ? 1 : 0;
  if (type == kEvent) return dir == kInput ? 1 : 0;
  return 0;
}

tresult PLUGIN_API Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  // Each existing bus has index 0.
  if (index != 0) return kInvalidArgument;
  if (type == kAudio && dir == kOutput) {
    bus.mediaType = kAudio;
    bus.direction = kOutput;
    bus.channelCount = static_cast<int32>(info_.main_output_channels);
    copy_text("Output", bus.name);
  } else if (type == kEvent && dir == kInput) {
    bus.mediaType = kEvent;
    bus.direction = kInput;
    bus.channelCount = kEventChannels;
    copy_text(info_.note_input_name, bus.name);
  } else {
    return kInvalidArgument;
  }
  bus.busType = kMain;
  bus.flags = BusInfo::kDefaultActive;
  return kResultOk;
}

tresult PLUGIN_API Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
  // Only checks that the bus exists. The requested state is not recorded.
  return index >= 0 && index < getBusCount(type, dir) ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Component::setActive(TBool state) {
  if (!state) {
    // Deactivation reaches nothing of the plug-in: its engines stay as they are
    // until the next activation rebuilds them.
    active_.store(false);
    // Deactivation always succeeds.
    return kResultOk;
  }
  // A second activation keeps the current engines, even when setupProcessing has changed the rate
  // since.
  if (active_.load()) return kResultOk;

  // Takes the values setupProcessing stored. Before any setup they are the members' initial
  // values.
  const float rate = sample_rate_.load();
  BufferConfig config;
  config.sample_rate = rate;
  config.min_buffer_size = 1;
  config.max_buffer_size = max_block_size_;
  config.mode = process_mode(process_mode_);
  // No audio inputs, and the main output's channel count.
  AudioIOLayout layout{0, info_.main_output_channels};

  core_.activate(layout, config);
  active_.store(true);
  log(LogLevel::Debug, kLogTarget, "Activated at {} Hz, blocks of up to {} samples", rate, max_block_size_);
  return kResultOk;
}

// ---------------------------------------------------------------------------
// State

tresult Component::save_state(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  // Saves every parameter's unmodulated value and the serialized fields.
  const std::string document = state::write_document(core_.table, core_.params->serialize_fields(), info_.version);
  // IBStream::write takes an int32 count.
  if (document.size() > std::size_t(std::numeric_limits<int32>::max())) {
    log(LogLevel::Error, kLogTarget, "Failed to save state: the state is too large for one write");
    return kResultFalse;
  }
  const auto size = static_cast<int32>(document.size());
  // A stream that leaves the count untouched is taken at its result.
  int32 written = -1;
  const tresult result = stream->write(const_cast<char*>(document.data()), size, &written);
  // Writing 100 bytes of 200 fails. A count still at -1 counts as complete when the result is OK.
  if (result != kResultOk || (written != -1 && written != size)) {
    log(LogLevel::Error, kLogTarget, "Failed to save state: Error or end of stream while writing the state buffer");
    return kResultFalse;
  }
  log(LogLevel::Trace, kLogTarget, "Saved state ({} bytes)", document.size());
  return kResultOk;
}

tresult Component::load_state(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;

  // The document runs from the stream's current position to its end.
  int64 position = -1;
  int64 end = -1;
  int64 back = -1;
  // Finds the end by seeking to it, then seeks back so the read starts where the host left the
  // stream.
  if (stream->tell(&position) != kResultOk || stream->seek(0, IBStream::kIBSeekEnd, &end) != kResultOk ||
      stream->seek(position, IBStream::kIBSeekSet, &back) != kResultOk) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: the stream cannot tell its length");
    return kResultFalse;
  }
  // The seek back must land exactly on the starting position.
  if (position < 0 || end < position || back != position) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: Malformed length");
    return kResultFalse;
  }
  const auto size = static_cast<std::uint64_t>(end - position);
  // The size is checked before any allocation.
  if (size > state::kMaxDocumentSize) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: Malformed length");
    return kResultFalse;
  }

  std::string text;
  try {
    // resize can throw for a large size. The error is logged rather than thrown across the host
    // boundary.
    text.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: Failed to allocate buffer for state stream");
    return kResultFalse;
  }
  std::size_t received = 0;
  while (received < text.size()) {
    // It fits in int32 because the size is at most 256 MiB.
    const auto want = static_cast<int32>(text.size() - received);
    int32 got = 0;
    // A read that returns no bytes stops the load, which also keeps the loop from spinning
    // forever.
    if (stream->read(text.data() + received, want, &got) != kResultOk || got <= 0 || got > want) {
      log(LogLevel::Error, kLogTarget, "Failed to load state: Error while reading the state buffer");
      return kResultFalse;
    }
    received += static_cast<std::size_t>(got);
  }

  const std::optional<state::Document> document = state::read_document(text);
  // A malformed document changes nothing: parsing ends before any value is applied.
  if (!document) return kResultFalse;
  state::apply_document(*document, core_.table, *core_.params,
                        active_.load() ? std::optional<float>(sample_rate_.load()) : std::nullopt);
  // Asks the host to read every parameter value again.
  if (handler_ != nullptr) handler_->restartComponent(kParamValuesChanged);
  if (core_.editor) core_.editor->param_values_changed();
  log(LogLevel::Trace, kLogTarget, "Loaded state ({} bytes)", text.size());
  return kResultOk;
}

// The component's state already holds everything, and setState applied it:
// the controller's copies store nothing.
tresult PLUGIN_API Component::setComponentState(IBStream* state) {
  // The state was already applied through the component.
  return state == nullptr ? kInvalidArgument : kResultOk;
}
tresult Component::save_controller_state(IBStream* state) { return state == nullptr ? kInvalidArgument : kResultOk; }
tresult Component::load_controller_state(IBStream* state) { return state == nullptr ? kInvalidArgument : kResultOk; }

// ---------------------------------------------------------------------------
// IAudioProcessor

tresult PLUGIN_API Component::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                                 SpeakerArrangement* outputs, int32 num_outs) {
  // Only a layout with no inputs and one stereo output is accepted.
  if (num_ins != 0 || num_outs != 1 || outputs == nullptr) return kResultFalse;
  return outputs[0] == SpeakerArr::kStereo ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) {
  if (dir != kOutput || index != 0) return kInvalidArgument;
  arrangement = SpeakerArr::kStereo;
  return kResultOk;
}

// Only 32-bit float samples.
tresult PLUGIN_API Component::canProcessSampleSize(int32 size) { return size == kSample32 ? kResultTrue : kResultFalse; }

uint32 PLUGIN_API Component::getLatencySamples() { return 0; }

// The instrument keeps itself alive: its output never ends by itself.
uint32 PLUGIN_API Component::getTailSamples() { return kInfiniteTail; }

tresult PLUGIN_API Component::setupProcessing(ProcessSetup& setup) {
  if (setup.symbolicSampleSize != kSample32) return kResultFalse;
  // Holding the guard keeps process() from running, since it only tries the lock, while the rate,
  // block size and event storage change.
  core_.guard.lock();
  sample_rate_ = to_float(setup.sampleRate);
  // A non-positive block size is stored as 0.
  max_block_size_ = setup.maxSamplesPerBlock > 0 ? static_cast<std::uint32_t>(setup.maxSamplesPerBlock) : 0u;
  process_mode_ = setup.processMode;
  // Room for a point on every sample of a few parameters, or a generous fixed count.
  const std::size_t wanted = std::max<std::size_t>(kMinBlockEvents, std::min<std::size_t>(max_block_size_, 1u << 16) * 4);
  // Storage only grows here.
  if (block_.capacity() < wanted) block_.reserve(wanted);
  core_.guard.unlock();
  return kResultOk;
}

tresult PLUGIN_API Component::setProcessing(TBool state) {
  // Restarts the core whenever processing starts. Stopping does nothing.
  if (state) core_.restart();
  return kResultOk;
}

// Used when the plug-in cannot run a block. Only each queue's last point is applied, through
// setParamNormalized, so timing within the block is lost.
void Component::apply_changes_directly(IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    // Empty queues, failed reads and NaN values are skipped.
    if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk || std::isnan(value)) continue;
    setParamNormalized(queue->getParameterId(), value);
  }
}

// Turns the host's queues into block items. Every point of a proxy queue becomes a controller
// event. Points of table parameters become parameter items with their sample offsets. Unknown ids
// are dropped.
void Component::collect_changes(IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    const int32 points = queue->getPointCount();

    if (const std::optional<std::size_t> proxy = midi_proxy_of_id(id)) {
      for (int32 p = 0; p < points; ++p) {
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue->getPoint(p, offset, value) != kResultOk || std::isnan(value)) continue;
        // Each proxy point is clamped to 0..1 before it is stored and sent.
        value = std::clamp(value, 0.0, 1.0);
        // Keeps the latest value, which getParamNormalized answers.
        proxy_values_[*proxy].store(value, std::memory_order_relaxed);
        // When the storage is full, the controller point is dropped.
        block_.add_note(midi_proxy_event(kMidiProxies[*proxy], sample_offset(offset), float(value)),
                        BlockEvents::Rank::Controller);
      }
      continue;
    }

    const std::optional<std::size_t> index = core_.table.index_of_hash(id);
    if (!index) continue;
    // The editor hears about each queue that has points once, before those points are collected.
    if (core_.editor && points > 0) core_.editor->param_values_changed();
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      ParamValue value = 0.0;
      // NaN values are not filtered here. They reach the driver as NaN floats.
      if (queue->getPoint(p, offset, value) != kResultOk) continue;
      if (!block_.add_param(sample_offset(offset), static_cast<std::uint32_t>(*index), to_float(value))) {
        // Out of room: the queue still ends on its last value.
        int32 last_offset = 0;
        ParamValue last = 0.0;
        // At most one fallback point per table entry can be kept.
        if (overflow_.size() < overflow_.capacity() && queue->getPoint(points - 1, last_offset, last) == kResultOk) {
          overflow_.push_back({sample_offset(last_offset), static_cast<std::uint32_t>(*index), to_float(last)});
        }
        // The rest of this queue is skipped: its last value is already recorded.
        break;
      }
    }
  }
}

// Only note-on and note-off on event bus 0 are taken. Every other event type is skipped.
void Component::collect_events(IEventList* events) {
  if (events == nullptr) return;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event e{};
    if (events->getEvent(i, e) != kResultOk || e.busIndex != 0) continue;
    NoteEvent note;
    note.timing = sample_offset(e.sampleOffset);
    if (e.type == Event::kNoteOnEvent) {
      note.type = NoteEvent::Type::NoteOn;
      // Pitches outside 0..127 become -1.
      note.note = e.noteOn.pitch >= 0 && e.noteOn.pitch < 128 ? e.noteOn.pitch : -1;
      note.channel = static_cast<std::uint8_t>(e.noteOn.channel);
      note.voice_id = e.noteOn.noteId;
      note.velocity = e.noteOn.velocity;
    } else if (e.type == Event::kNoteOffEvent) {
      note.type = NoteEvent::Type::NoteOff;
      note.note = e.noteOff.pitch >= 0 && e.noteOff.pitch < 128 ? e.noteOff.pitch : -1;
      note.channel = static_cast<std::uint8_t>(e.noteOff.channel);
      note.voice_id = e.noteOff.noteId;
      note.velocity = e.noteOff.velocity;
    } else {
      continue;
    }
    // When the storage is full, the note is dropped.
    block_.add_note(note);
  }
}

tresult PLUGIN_API Component::process(ProcessData& data) {
  // A negative sample count is invalid. A count of 0 still runs.
  if (data.numSamples < 0) return kInvalidArgument;
  if (data.symbolicSampleSize != kSample32) return kResultFalse;
  const auto samples = static_cast<std::uint32_t>(data.numSamples);
  // Denormals are flushed for the rest of this call.
  const ScopedFlushDenormals flush_denormals;

  // The main output: only channels with memory behind them are handed on.
  float* const* channels = nullptr;
  std::uint32_t channel_count = 0;
  if (data.numOutputs > 0 && data.outputs != nullptr) {
    AudioBusBuffers& bus = data.outputs[0];
    // The output is never marked silent, not even when it is.
    bus.silenceFlags = 0;
    if (bus.numChannels > 0 && bus.channelBuffers32 != nullptr) {
      channels = bus.channelBuffers32;
      while (channel_count < std::uint32_t(bus.numChannels) && channels[channel_count] != nullptr) ++channel_count;
    }
  }
  // The output is zeroed first, so a block that skips the plug-in still returns silence.
  for (std::uint32_t c = 0; c < channel_count; ++c) std::fill_n(channels[c], samples, 0.0f);

  // try_lock never waits, so a main-thread call that holds the guard cannot stall the audio
  // thread.
  if (!active_.load(std::memory_order_acquire) || !core_.guard.try_lock()) {
    // The plug-in cannot run now (inactive, or a main-thread call holds it):
    // the block stays silent and its parameter changes still take effect.
    apply_changes_directly(data.inputParameterChanges);
    return kResultOk;
  }

  // Notes take their room first: however many points a host sends, no
  // note-off is lost to them.
  block_.clear();
  overflow_.clear();
  collect_events(data.inputEvents);
  collect_changes(data.inputParameterChanges);
  block_.sort();

  Transport transport;
  if (const Vst::ProcessContext* context = data.processContext;
      context != nullptr && (context->state & Vst::ProcessContext::kTempoValid) != 0 && std::isfinite(context->tempo) &&
      context->tempo > 0.0) {
    transport.tempo = context->tempo;
  }

  const float rate = sample_rate_.load(std::memory_order_relaxed);
  core_.driver.begin(channels, channel_count, samples, transport);
  // Items arrive in sorted order, and each one goes to the driver as a note or as a parameter
  // value at its offset.
  for (const BlockEvents::Item& item : block_.items()) {
    if (item.is_note()) {
      core_.driver.note(block_.note(item));
    } else {
      core_.driver.param_value(item.offset, *core_.table[item.index].param.param, item.value, rate);
    }
  }
  // Fallback points come after all sorted items, so each overflowed parameter ends the block on
  // its queue's last value.
  for (const Overflow& o : overflow_) {
    core_.driver.param_value(o.offset, *core_.table[o.index].param.param, o.value, rate);
  }
  core_.driver.end();
  // The guard is held from collection to driver.end(), so the rate and storage cannot change in
  // between.
  core_.guard.unlock();
  return kResultOk;
}

// ---------------------------------------------------------------------------
// IEditController: parameters

const ParamTableEntry* Component::table_entry(ParamID id) const {
  // Ids with the proxy bit set are never looked up in the table.
  return (id & kMidiProxyIdBit) != 0 ? nullptr : core_.table.find_by_hash(id);
}

int32 PLUGIN_API Component::getParameterCount() {
  // Table parameters come first, at indices 0..size-1, and the proxies follow.
  return static_cast<int32>(core_.table.size() + kMidiProxies.size());
}

tresult PLUGIN_API Component::getParameterInfo(int32 index, ParameterInfo& info) {
  if (index < 0 || index >= getParameterCount()) return kInvalidArgument;
  info = ParameterInfo{};
  if (std::size_t(index) >= core_.table.size()) {
    // Indices past the table select a proxy.
    const MidiProxy& proxy = kMidiProxies[std::size_t(index) - core_.table.size()];
    info.id = midi_proxy_id(proxy);
    copy_text(proxy.title, info.title);
    copy_text(proxy.title, info.shortTitle);
    info.stepCount = 0;
    info.defaultNormalizedValue = proxy.default_value;
    info.unitId = kRootUnitId;
    // Proxies are hidden and read-only for the host.
    info.flags = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
    return kResultOk;
  }

  const ParamTableEntry& entry = core_.table[std::size_t(index)];
  const Param& param = *entry.param.param;
  // The entry's hash is its VST 3 parameter id.
  info.id = entry.hash;
  copy_text(param.name(), info.title);
  copy_text(param.name(), info.shortTitle);
  // Hosts set the units beside the value with their own spacing.
  copy_text(trim_spaces(param.unit()), info.units);
  info.stepCount = param.step_count();
  info.defaultNormalizedValue = param.default_normalized_value();
  info.unitId = param_units_[std::size_t(index)];
  const std::uint32_t flags = param.flags();
  // A hidden parameter is also read-only. A visible non-automatable one gets no flags here.
  if ((flags & kParamHidden) != 0) {
    info.flags = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
  } else if ((flags & kParamNonAutomatable) == 0) {
    info.flags = ParameterInfo::kCanAutomate;
  }
  // The list and bypass flags are added to whatever was set above.
  if (entry.param.kind == ParamKind::Enum) info.flags |= ParameterInfo::kIsList;
  if ((flags & kParamBypass) != 0) info.flags |= ParameterInfo::kIsBypass;
  return kResultOk;
}

tresult PLUGIN_API Component::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) {
  if (string == nullptr) return kInvalidArgument;
  if (std::isnan(normalized)) return kInvalidArgument;
  // NaN was rejected above, so only finite values from 0 to 1 reach the formatter.
  const float n = to_float(std::clamp(normalized, 0.0, 1.0));
  if (midi_proxy_of_id(id)) {
    // For a proxy, 0.5 becomes "0.500".
    copy_utf16(fmt::format("{:.3f}", n), string, 128);
    return kResultOk;
  }
  const ParamTableEntry* entry = table_entry(id);
  if (entry == nullptr) return kInvalidArgument;
  // The host shows the units field beside the text.
  copy_utf16(entry->param.param->normalized_value_to_string(n, false), string, 128);
  return kResultOk;
}

tresult PLUGIN_API Component::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) {
  if (string == nullptr) return kInvalidArgument;
  if (midi_proxy_of_id(id)) {
    // A stand-in's text is its normalized value ("0.500").
    const std::optional<float> value = parse_float(trim(utf16_to_utf8(string, 1024)));
    if (!value || !std::isfinite(*value)) return kResultFalse;
    normalized = std::clamp(double(*value), 0.0, 1.0);
    return kResultOk;
  }
  const ParamTableEntry* entry = table_entry(id);
  if (entry == nullptr) return kInvalidArgument;
  const std::optional<float> value = entry->param.param->string_to_normalized_value(utf16_to_utf8(string, 1024));
  // A parameter's own parser decides what it accepts. Only a missing result or NaN counts as
  // failure.
  if (!value || std::isnan(*value)) return kResultFalse;
  normalized = *value;
  return kResultOk;
}

ParamValue PLUGIN_API Component::normalizedParamToPlain(ParamID id, ParamValue normalized) {
  const ParamTableEntry* entry = table_entry(id);
  // NaN comes back unchanged before any range applies.
  if (std::isnan(normalized)) return normalized;
  // The stand-ins (and ids of no parameter) have no plain range of their own.
  if (entry == nullptr) return std::clamp(normalized, 0.0, 1.0);
  const Param& param = *entry->param.param;
  const double n = std::clamp(normalized, 0.0, 1.0);
  // Stepped parameters count their steps from 0, as VST 3 hosts expect.
  if (const int32 steps = param.step_count(); steps > 0) return std::round(n * steps);
  return param.preview_plain(to_float(n));
}

ParamValue PLUGIN_API Component::plainParamToNormalized(ParamID id, ParamValue plain) {
  const ParamTableEntry* entry = table_entry(id);
  if (std::isnan(plain)) return plain;
  if (entry == nullptr) return std::clamp(plain, 0.0, 1.0);
  const Param& param = *entry->param.param;
  // With 4 steps, plain 2 gives 0.5, and plain 7 gives 1.75, which clamps to 1.
  if (const int32 steps = param.step_count(); steps > 0) return std::clamp(std::round(plain) / steps, 0.0, 1.0);
  return param.preview_normalized(to_float(plain));
}

ParamValue PLUGIN_API Component::getParamNormalized(ParamID id) {
  if (const std::optional<std::size_t> proxy = midi_proxy_of_id(id)) return proxy_values_[*proxy].load();
  const ParamTableEntry* entry = table_entry(id);
  // Unknown ids answer 0.
  return entry == nullptr ? 0.0 : entry->param.param->unmodulated_normalized_value();
}

tresult PLUGIN_API Component::setParamNormalized(ParamID id, ParamValue value) {
  if (std::isnan(value)) return kInvalidArgument;
  if (const std::optional<std::size_t> proxy = midi_proxy_of_id(id)) {
    // A proxy only records its value. Its events come from process.
    proxy_values_[*proxy].store(std::clamp(value, 0.0, 1.0));
    return kResultOk;
  }
  const ParamTableEntry* entry = table_entry(id);
  if (entry == nullptr) return kInvalidArgument;
  // The processor and the controller share one parameter set, so the value
  // applies here. Its smoother starts too: the same value arriving again in
  // process would otherwise count as no change and leave the smoother behind.
  Param& param = *entry->param.param;
  // The smoother is updated only when set_normalized_value answers true.
  if (param.set_normalized_value(to_float(value))) param.update_smoother(sample_rate_.load(), !active_.load());
  if (core_.editor) core_.editor->param_values_changed();
  return kResultOk;
}

void Component::set_from_editor(Param& param, float normalized) {
  // Works like setParamNormalized without the host checks. The editor caller is not notified back.
  if (param.set_normalized_value(normalized)) param.update_smoother(sample_rate_.load(), !active_.load());
}

tresult PLUGIN_API Component::setComponentHandler(IComponentHandler* handler) {
  std::lock_guard lock(handler_mutex_);
  // Setting the same handler again keeps its single reference.
  if (handler == handler_) return kResultOk;
  // The new handler gets its reference before the old one is released.
  if (handler != nullptr) handler->addRef();
  if (handler_ != nullptr) handler_->release();
  handler_ = handler;
  return kResultOk;
}

IComponentHandler* Component::acquire_handler() {
  std::lock_guard lock(handler_mutex_);
  // The caller receives its own reference and must release it.
  if (handler_ != nullptr) handler_->addRef();
  return handler_;
}

IPlugView* PLUGIN_API Component::createView(FIDString name) {
  // Only the editor view type is offered.
  if (name == nullptr || std::string_view(name) != ViewType::kEditor) {
    log(LogLevel::Debug, kLogTarget, "No view \"{}\": the plug-in offers only its editor",
        name != nullptr ? name : "");
    return nullptr;
  }
  if (!core_.editor) {
    log(LogLevel::Debug, kLogTarget, "No editor view: the plug-in has no editor");
    return nullptr;
  }
  // The host takes the view with a new reference.
  return static_cast<IPlugView*>(new View(*this));
}

// ---------------------------------------------------------------------------
// IMidiMapping

tresult PLUGIN_API Component::getMidiControllerAssignment(int32 bus_index, int16, CtrlNumber controller,
                                                          ParamID& id) {
  // Only event bus 0, on any channel. A controller with no proxy stays unassigned.
  if (bus_index != 0) return kResultFalse;
  const std::optional<std::size_t> proxy = midi_proxy_of_controller(controller);
  if (!proxy) return kResultFalse;
  id = midi_proxy_id(kMidiProxies[*proxy]);
  return kResultTrue;
}

// ---------------------------------------------------------------------------
// IUnitInfo

int32 PLUGIN_API Component::getUnitCount() { return static_cast<int32>(units_->units().size()); }

tresult PLUGIN_API Component::getUnitInfo(int32 index, UnitInfo& info) {
  if (index < 0 || index >= getUnitCount()) return kInvalidArgument;
  const Unit& unit = units_->units()[std::size_t(index)];
  info.id = unit.id;
  // A negative parent means the unit has none.
  info.parentUnitId = unit.parent < 0 ? kNoParentUnitId : unit.parent;
  copy_text(unit.name, info.name);
  info.programListId = kNoProgramListId;
  return kResultOk;
}

int32 PLUGIN_API Component::getProgramListCount() { return 0; }
tresult PLUGIN_API Component::getProgramListInfo(int32, ProgramListInfo&) { return kInvalidArgument; }
tresult PLUGIN_API Component::getProgramName(ProgramListID, int32, String128) { return kInvalidArgument; }
tresult PLUGIN_API Component::getProgramInfo(ProgramListID, int32, Vst::CString, String128) { return kInvalidArgument; }
tresult PLUGIN_API Component::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult PLUGIN_API Component::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }
UnitID PLUGIN_API Component::getSelectedUnit() { return kRootUnitId; }
tresult PLUGIN_API Component::selectUnit(UnitID id) {
  // Any existing unit id is accepted, but getSelectedUnit keeps answering the root.
  return id >= 0 && id < getUnitCount() ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Component::getUnitByBus(MediaType type, BusDirection dir, int32 bus_index, int32, UnitID& unit) {
  // Every existing bus belongs to the root unit.
  if (bus_index < 0 || bus_index >= getBusCount(type, dir)) return kInvalidArgument;
  unit = kRootUnitId;
  return kResultOk;
}

tresult PLUGIN_API Component::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

// ---------------------------------------------------------------------------
// INoteExpressionController

int32 PLUGIN_API Component::getNoteExpressionCount(int32, int16) { return 0; }
tresult PLUGIN_API Component::getNoteExpressionInfo(int32, int16, int32, NoteExpressionTypeInfo&) {
  return kInvalidArgument;
}
tresult PLUGIN_API Component::getNoteExpressionStringByValue(int32, int16, NoteExpressionTypeID, NoteExpressionValue,
                                                             String128) {
  return kInvalidArgument;
}
tresult PLUGIN_API Component::getNoteExpressionValueByString(int32, int16, NoteExpressionTypeID, const TChar*,
                                                             NoteExpressionValue&) {
  return kInvalidArgument;
}

// ---------------------------------------------------------------------------
// IProcessContextRequirements

uint32 PLUGIN_API Component::getProcessContextRequirements() {
  // Asks only for the tempo, the one context value process reads.
  return IProcessContextRequirements::kNeedTempo;
}

// ---------------------------------------------------------------------------
// ChannelContext::IInfoListener

tresult PLUGIN_API Component::setChannelContextInfos(IAttributeList* list) {
  if (list == nullptr) return kInvalidArgument;
  String128 name{};
  // The channel name is only logged.
  if (list->getString(ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultOk) {
    log(LogLevel::Debug, kLogTarget, "Track name: {}", utf16_to_utf8(name, 128));
  }
  return kResultOk;
}

}  // namespace framework::vst3
