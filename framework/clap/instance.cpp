/*
 * Adapts a framework Plugin to the CLAP C ABI. Instance owns a clap_plugin_t whose function
 * pointers are static members; each recovers the Instance through plugin_data and forwards to
 * core_, which holds the parameter table, driver, guard, params and editor. Descriptor copies a
 * PluginInfo into owned strings so the C descriptor's pointers stay valid. In process, editor
 * gestures are first pushed to the host, then core_.guard is try-locked and each host event goes
 * through handle_event into the driver, whose status becomes a CLAP status; params_flush runs the
 * same handle_event with no driver, applying values at once. State is saved as a length prefix
 * followed by a document. Editor calls open a window only after gui_create, in gui_set_parent, and
 * GuiHost sends the editor's edits back as queued gestures plus flush requests.
 */
#include "framework/clap/instance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/clap/state_stream.h"
#include "framework/core/denormals.h"
#include "framework/core/log.h"
#include "framework/state/state.h"

namespace framework::clap {
namespace {

// Log target used by every log call in this file; Entry::create logs under the same string.
constexpr const char* kLogTarget = "framework::clap";

// Copies at most capacity - 1 bytes and always terminates, so longer text is truncated: capacity 4
// and "Output" give "Out". A null buffer or zero capacity writes nothing.
void copy_text(char* out, std::size_t capacity, std::string_view text) {
  if (out == nullptr || capacity == 0) return;
  // Capacity is at least 1 here, so capacity - 1 cannot wrap around.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Masks the byte to 7 bits and scales it to 0..1: 127 gives 1.0 and 64 gives about 0.504.
float midi_value(std::uint8_t byte) { return float(byte & 0x7F) / 127.0f; }

// Turns a MIDI 1.0 message into a note or controller event; false for the kinds
// the instrument does not take.
bool midi_to_note_event(const std::uint8_t data[3], std::uint32_t time, NoteEvent& event) {
  // The channel is the status byte's low nibble and the message kind its high nibble. Fields that
  // a case does not set keep whatever the caller's NoteEvent already held.
  event.timing = time;
  event.channel = data[0] & 0x0F;
  switch (data[0] & 0xF0) {
    case 0x80:
      event.type = NoteEvent::Type::NoteOff;
      event.note = data[1] & 0x7F;
      event.velocity = midi_value(data[2]);
      return true;
    case 0x90:
      event.type = NoteEvent::Type::NoteOn;
      event.note = data[1] & 0x7F;
      event.velocity = midi_value(data[2]);
      return true;
    case 0xB0:
      event.type = NoteEvent::Type::MidiCC;
      event.cc = data[1] & 0x7F;
      event.value = midi_value(data[2]);
      return true;
    case 0xD0:
      event.type = NoteEvent::Type::MidiChannelPressure;
      event.value = midi_value(data[1]);
      return true;
    case 0xE0:
      event.type = NoteEvent::Type::MidiPitchBend;
      // Builds the 14-bit bend from data[1] as the low seven bits and data[2] as the high seven,
      // then scales to 0..1: 0 gives 0, 8192 (the centre) gives about 0.50003, and 16383 gives 1.
      event.value = float((data[1] & 0x7F) | ((data[2] & 0x7F) << 7)) / 16383.0f;
      return true;
    // Polyphonic aftertouch, program change and system messages land here, and the caller drops
    // them.
    default:
      return false;
  }
}

// The event's payload, when the host's header claims at least its size.
template <typename T>
const T* event_as(const clap_event_header_t* header) {
  // A header whose size is smaller than T yields null rather than a read past the event; every
  // caller treats null as "skip this event".
  return header->size >= sizeof(T) ? reinterpret_cast<const T*>(header) : nullptr;
}

// A normalized value in the host's units: 0..1 for continuous parameters, the
// step index for stepped ones.
double to_host_value(const Param& param, float normalized) {
  // Stepped values are rounded to a whole step: with 4 steps, 0.6 becomes round(2.4) = 2.
  // Continuous values pass through unchanged. handle_event reverses this by dividing by
  // host_steps.
  const std::int32_t steps = param.step_count();
  return steps > 0 ? std::round(double(normalized) * steps) : double(normalized);
}

}  // namespace

// The strings are members, so the c_str pointers stored in descriptor live as long as this object;
// Entry keeps one in a function-local static for the library's lifetime.
Descriptor::Descriptor(const PluginInfo& info)
    : id(info.clap_id),
      name(info.name),
      vendor(info.vendor),
      url(info.url),
      manual_url(info.clap_manual_url),
      support_url(info.clap_support_url),
      version(info.version),
      description(info.clap_description) {
  for (const char* feature : info.clap_features) features.push_back(feature);
  // The trailing null ends the feature list for the host.
  features.push_back(nullptr);
  descriptor.clap_version = CLAP_VERSION_INIT;
  descriptor.id = id.c_str();
  descriptor.name = name.c_str();
  descriptor.vendor = vendor.c_str();
  descriptor.url = url.c_str();
  descriptor.manual_url = manual_url.c_str();
  // Only support_url turns an empty string into null; the other empty texts are handed over as "".
  descriptor.support_url = support_url.empty() ? nullptr : support_url.c_str();
  descriptor.version = version.c_str();
  descriptor.description = description.c_str();
  descriptor.features = features.data();
}

// Hands the editor its access to the instance: the parameter table and the gesture queue go to
// QueuedEditorHost, and the overrides reach the host's gui and params extensions through
// instance_. Instance holds it in a shared_ptr that gui_set_parent passes to the editor's spawn.
class Instance::GuiHost final : public QueuedEditorHost {
 public:
  explicit GuiHost(Instance& instance)
      : QueuedEditorHost(instance.core_.table, instance.gestures_), instance_(instance) {}

  // Off the main thread a host's yes only says it will try; when it then cannot,
  // it calls set_size with the old size.
  bool request_resize(PhysicalSize size) override {
    // Null when the host offered no gui extension in init; the resize is then refused.
    const clap_host_gui_t* gui = instance_.host_gui_;
    if (gui == nullptr || gui->request_resize == nullptr) return false;
    return gui->request_resize(instance_.host_, size.width, size.height);
  }

 protected:
  // Applies an editor edit straight to the parameter and updates its smoother only when
  // set_normalized_value reports true. While the instance is inactive the stored rate is 0, so the
  // smoother gets 44100 and true as the second argument.
  void set_now(Param& param, float normalized) override {
    if (!param.set_normalized_value(normalized)) return;
    // Read through an atomic because activate and deactivate store it, while the instance is also
    // used by the editor window's thread.
    const float rate = instance_.editor_smoothing_rate_.load(std::memory_order_relaxed);
    param.update_smoother(rate > 0.0f ? rate : 44100.0f, rate <= 0.0f);
  }
  // Reports the unmodulated value in host units, so gestures never carry the host's modulation
  // offset.
  double host_value(const Param& param) const override {
    return to_host_value(param, param.unmodulated_normalized_value());
  }
  // Each queued editor edit asks the host for a flush, so deliver_gestures runs soon through
  // params_flush or process.
  void queued() override { instance_.request_flush(); }

 private:
  Instance& instance_;
};

// Every clap_plugin_ pointer refers to a static member, and plugin_data = this lets from() get
// back to the instance. Entry::create allocates it with new, and destroy deletes it.
Instance::Instance(const clap_host_t* host, const PluginInfo& info, const clap_plugin_descriptor_t* descriptor,
                   std::unique_ptr<Plugin> plugin)
    : host_(host), info_(info), core_(std::move(plugin)) {
  clap_plugin_.desc = descriptor;
  clap_plugin_.plugin_data = this;
  clap_plugin_.init = &Instance::init;
  clap_plugin_.destroy = &Instance::destroy;
  clap_plugin_.activate = &Instance::activate;
  clap_plugin_.deactivate = &Instance::deactivate;
  clap_plugin_.start_processing = &Instance::start_processing;
  clap_plugin_.stop_processing = &Instance::stop_processing;
  clap_plugin_.reset = &Instance::reset;
  clap_plugin_.process = &Instance::process;
  clap_plugin_.get_extension = &Instance::get_extension;
  clap_plugin_.on_main_thread = &Instance::on_main_thread;

  // gui_host_ exists only with an editor; get_extension withholds the gui extension otherwise.
  if (core_.editor) {
    gui_host_ = std::make_shared<GuiHost>(*this);
  } else {
    log(LogLevel::Debug, kLogTarget, "The plug-in offers no editor");
  }
}

Instance::~Instance() {
  // The window's thread uses the instance until it is joined.
  editor_window_.reset();
  core_.editor.reset();
}

// Every static entry point goes through this lookup, relying on the plugin_data set in the
// constructor.
Instance& Instance::from(const clap_plugin_t* plugin) { return *static_cast<Instance*>(plugin->plugin_data); }

// Null when there is no host or no get_extension. The cast is unchecked, so the id must name an
// extension whose host table has type T.
template <typename T>
const T* Instance::host_extension(const char* id) const {
  if (host_ == nullptr || host_->get_extension == nullptr) return nullptr;
  return static_cast<const T*>(host_->get_extension(host_, id));
}

// Queries each host extension once and caches the pointer for the instance's lifetime. Any of them
// may be null, and every use checks first. Always reports success, so a host lacking extensions
// only loses the matching features.
bool Instance::init(const clap_plugin_t* plugin) {
  Instance& self = from(plugin);
  self.host_params_ = self.host_extension<clap_host_params_t>(CLAP_EXT_PARAMS);
  self.host_state_ = self.host_extension<clap_host_state_t>(CLAP_EXT_STATE);
  self.host_latency_ = self.host_extension<clap_host_latency_t>(CLAP_EXT_LATENCY);
  self.host_thread_check_ = self.host_extension<clap_host_thread_check_t>(CLAP_EXT_THREAD_CHECK);
  self.host_voice_info_ = self.host_extension<clap_host_voice_info_t>(CLAP_EXT_VOICE_INFO);
  self.host_gui_ = self.host_extension<clap_host_gui_t>(CLAP_EXT_GUI);
  self.host_track_info_ = self.host_extension<clap_host_track_info_t>(CLAP_EXT_TRACK_INFO);
  if (self.host_track_info_ == nullptr) {
    // Falls back to the draft id that hosts from before 1.2 offer.
    self.host_track_info_ = self.host_extension<clap_host_track_info_t>(CLAP_EXT_TRACK_INFO_COMPAT);
  }
  return true;
}

void Instance::destroy(const clap_plugin_t* plugin) { delete &from(plugin); }

// The layout has no inputs and main_output_channels outputs, and the mode is always Realtime.
// sample_rate_ is set even when core activation fails. The editor rate is stored only on success
// with a positive rate; otherwise it stays 0 and set_now falls back to 44100.
bool Instance::activate(const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames, uint32_t max_frames) {
  Instance& self = from(plugin);
  const float rate = static_cast<float>(sample_rate);
  const BufferConfig config{rate, min_frames, max_frames, ProcessMode::Realtime};
  const bool ok = self.core_.activate(AudioIOLayout{0, self.info_.main_output_channels}, config);
  self.sample_rate_ = rate;
  self.active_ = ok;
  self.editor_smoothing_rate_.store(ok && rate > 0.0f ? rate : 0.0f, std::memory_order_relaxed);
  return ok;
}

void Instance::deactivate(const clap_plugin_t* plugin) {
  Instance& self = from(plugin);
  // Only clears the flags; core_ is not told. The zero rate sends later editor edits through
  // set_now's 44100 fallback.
  self.active_ = false;
  self.editor_smoothing_rate_.store(0.0f, std::memory_order_relaxed);
}

bool Instance::start_processing(const clap_plugin_t* plugin) {
  // Restarts the core at the start of each processing run; reset reuses this, so a transport jump
  // clears the same state.
  from(plugin).core_.restart();
  return true;
}

void Instance::stop_processing(const clap_plugin_t*) {}

void Instance::reset(const clap_plugin_t* plugin) { start_processing(plugin); }

// The host-side range maximum and the divisor that turns host values into normalized ones. A
// continuous parameter gets 1 (range 0..1); a 4-step one gets 4 (range 0..4).
double Instance::host_steps(const Param& param) {
  const std::int32_t steps = param.step_count();
  return steps > 0 ? double(steps) : 1.0;
}

// Shared by process, which passes the driver so changes land at their sample time, and
// params_flush, which passes null so parameter changes apply at once. Note, MIDI and transport
// events are dropped without a driver. Events outside the core space are ignored.
void Instance::handle_event(const clap_event_header_t* header, ProcessDriver* driver) {
  if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
  // Before the first activate there is no rate, so 44100 is used.
  const float rate = sample_rate_.value_or(44100.0f);
  // Host ids are the table hashes that params_get_info reports. An unknown id yields null, and the
  // event is ignored.
  const auto find = [this](clap_id id) -> Param* {
    const ParamTableEntry* entry = core_.table.find_by_hash(id);
    return entry != nullptr ? entry->param.param : nullptr;
  };
  const auto note = [&](NoteEvent::Type type, const clap_event_note_t* e) {
    if (e == nullptr || driver == nullptr) return;
    NoteEvent event;
    event.type = type;
    event.timing = header->time;
    // Keys outside 0..127, including the host's -1 wildcard, become -1; channels outside 0..15
    // become 0. The velocity stays on CLAP's 0..1 scale, narrowed to float.
    event.note = (e->key >= 0 && e->key < 128) ? e->key : -1;
    event.channel = e->channel >= 0 && e->channel < 16 ? std::uint8_t(e->channel) : 0;
    event.voice_id = e->note_id;
    event.velocity = static_cast<float>(e->velocity);
    driver->note(event);
  };

  switch (header->type) {
    case CLAP_EVENT_NOTE_ON:
      note(NoteEvent::Type::NoteOn, event_as<clap_event_note_t>(header));
      break;
    case CLAP_EVENT_NOTE_OFF:
      note(NoteEvent::Type::NoteOff, event_as<clap_event_note_t>(header));
      break;
    case CLAP_EVENT_NOTE_CHOKE:
      note(NoteEvent::Type::Choke, event_as<clap_event_note_t>(header));
      break;
    case CLAP_EVENT_MIDI:
      // MIDI reaches the instrument only through the driver; a flush drops it.
      if (const auto* e = event_as<clap_event_midi_t>(header); e != nullptr && driver != nullptr) {
        NoteEvent event;
        if (midi_to_note_event(e->data, header->time, event)) driver->note(event);
      }
      break;
    case CLAP_EVENT_PARAM_VALUE:
      if (const auto* e = event_as<clap_event_param_value_t>(header)) {
        if (Param* param = find(e->param_id)) {
          // Host value divided by steps: 3 on a 4-step parameter gives 0.75, and a continuous
          // value passes through unchanged.
          const float normalized = static_cast<float>(e->value / host_steps(*param));
          // With a driver the change is scheduled at the event's offset in the block. Without one
          // it is set now, and the smoother is updated only when the value reports a change.
          if (driver != nullptr) {
            driver->param_value(header->time, *param, normalized, rate);
          } else if (param->set_normalized_value(normalized)) {
            param->update_smoother(rate, false);
          }
          // The editor is told after either path so its display follows host automation.
          if (core_.editor) core_.editor->param_values_changed();
        }
      }
      break;
    case CLAP_EVENT_PARAM_MOD:
      if (const auto* e = event_as<clap_event_param_mod_t>(header)) {
        if (Param* param = find(e->param_id)) {
          // Scaled like values: an amount of 1 on a 4-step parameter becomes an offset of 0.25.
          const float offset = static_cast<float>(e->amount / host_steps(*param));
          if (driver != nullptr) {
            driver->param_modulation(header->time, *param, offset, rate);
          } else {
            param->set_modulation_offset(offset);
            param->update_smoother(rate, false);
          }
          if (core_.editor) core_.editor->param_values_changed();
        }
      }
      break;
    case CLAP_EVENT_TRANSPORT:
      if (const auto* e = event_as<clap_event_transport_t>(header); e != nullptr && driver != nullptr) {
        // Only the tempo is taken from a transport event, and only when its flag says the tempo is
        // valid.
        if ((e->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0) driver->set_tempo(header->time, e->tempo);
      }
      break;
    default:
      break;
  }
}

// Renders into the first output port's 32-bit buffers only. With no port, or only 64-bit data,
// channels stays null and channel_count 0, so nothing is cleared and the driver gets no channels.
// Denormal flushing lasts for the whole call.
clap_process_status Instance::process(const clap_plugin_t* plugin, const clap_process_t* process) {
  Instance& self = from(plugin);
  if (process == nullptr) return CLAP_PROCESS_ERROR;
  const ScopedFlushDenormals flush_denormals;

  const std::uint32_t frames = process->frames_count;
  float* const* channels = nullptr;
  std::uint32_t channel_count = 0;
  if (process->audio_outputs_count > 0 && process->audio_outputs != nullptr &&
      process->audio_outputs[0].data32 != nullptr) {
    channels = process->audio_outputs[0].data32;
    channel_count = process->audio_outputs[0].channel_count;
  }
  // Zeroes channels from first_channel on, skipping null channel pointers.
  const auto clear_from = [&](std::uint32_t first_channel) {
    for (std::uint32_t c = first_channel; c < channel_count; ++c) {
      if (channels[c] != nullptr) std::fill_n(channels[c], frames, 0.0f);
    }
  };

  // Gestures go out before the lock attempt, so editor edits still reach the host during blocks
  // that are not rendered.
  self.deliver_gestures(process->out_events);
  // While the guard is held elsewhere the block is skipped: the output is silenced, and CONTINUE
  // keeps the host calling.
  if (!self.core_.guard.try_lock()) {
    clear_from(0);
    return CLAP_PROCESS_CONTINUE;
  }

  Transport transport;
  if (process->transport != nullptr && (process->transport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0) {
    transport.tempo = process->transport->tempo;
  }
  // The instrument writes the first two channels; any others stay silent.
  clear_from(std::min<std::uint32_t>(channel_count, self.info_.main_output_channels));
  // The first null pointer among the main channels cuts the count, so the driver never receives a
  // null channel: if channel 1 is null, only channel 0 is rendered.
  for (std::uint32_t c = 0; c < std::min<std::uint32_t>(channel_count, self.info_.main_output_channels); ++c) {
    if (channels[c] == nullptr) {
      channel_count = c;
      break;
    }
  }

  ProcessDriver& driver = self.core_.driver;
  driver.begin(channels, std::min<std::uint32_t>(channel_count, self.info_.main_output_channels), frames, transport);
  // Events are applied in the host's order between begin and end, all within this one block.
  if (const clap_input_events_t* in = process->in_events; in != nullptr && in->size != nullptr && in->get != nullptr) {
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i) self.handle_event(in->get(in, i), &driver);
  }
  const ProcessStatus status = driver.end();
  // Unlocked before the status is mapped, once the driver has finished with the buffers.
  self.core_.guard.unlock();

  // Normal becomes CONTINUE_IF_NOT_QUIET, so the host may stop calling once its input is silent;
  // KeepAlive forces CONTINUE. The return after the switch covers values outside the enum.
  switch (status) {
    case ProcessStatus::Error: return CLAP_PROCESS_ERROR;
    case ProcessStatus::Normal: return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
    case ProcessStatus::KeepAlive: return CLAP_PROCESS_CONTINUE;
  }
  return CLAP_PROCESS_CONTINUE;
}

// The tables are static and shared by every instance, since each function finds its instance
// through from(). Both the current and the draft ids of remote controls and track info get the
// same table. The gui table is returned only for an instance that has an editor, and a null plugin
// gets none.
const void* Instance::get_extension(const clap_plugin_t* plugin, const char* id) {
  static constexpr clap_plugin_audio_ports_t audio_ports{&audio_ports_count, &audio_ports_get};
  static constexpr clap_plugin_audio_ports_config_t audio_ports_config{
      &audio_ports_config_count, &audio_ports_config_get, &audio_ports_config_select};
  static constexpr clap_plugin_note_ports_t note_ports{&note_ports_count, &note_ports_get};
  static constexpr clap_plugin_params_t params{&params_count,         &params_get_info,      &params_get_value,
                                               &params_value_to_text, &params_text_to_value, &params_flush};
  static constexpr clap_plugin_state_t state{&state_save, &state_load};
  static constexpr clap_plugin_latency_t latency{&latency_get};
  static constexpr clap_plugin_tail_t tail{&tail_get};
  static constexpr clap_plugin_render_t render{&render_has_hard_realtime_requirement, &render_set};
  static constexpr clap_plugin_remote_controls_t remote_controls{&remote_controls_count, &remote_controls_get};
  static constexpr clap_plugin_track_info_t track_info{&track_info_changed};
  static constexpr clap_plugin_gui_t gui{&gui_is_api_supported, &gui_get_preferred_api, &gui_create,
                                         &gui_destroy,          &gui_set_scale,         &gui_get_size,
                                         &gui_can_resize,       &gui_get_resize_hints,  &gui_adjust_size,
                                         &gui_set_size,         &gui_set_parent,        &gui_set_transient,
                                         &gui_suggest_title,    &gui_show,              &gui_hide};

  if (id == nullptr) return nullptr;
  const std::string_view name(id);
  if (name == CLAP_EXT_AUDIO_PORTS) return &audio_ports;
  if (name == CLAP_EXT_AUDIO_PORTS_CONFIG) return &audio_ports_config;
  if (name == CLAP_EXT_NOTE_PORTS) return &note_ports;
  if (name == CLAP_EXT_PARAMS) return &params;
  if (name == CLAP_EXT_STATE) return &state;
  if (name == CLAP_EXT_LATENCY) return &latency;
  if (name == CLAP_EXT_TAIL) return &tail;
  if (name == CLAP_EXT_RENDER) return &render;
  if (name == CLAP_EXT_REMOTE_CONTROLS || name == CLAP_EXT_REMOTE_CONTROLS_COMPAT) return &remote_controls;
  if (name == CLAP_EXT_TRACK_INFO || name == CLAP_EXT_TRACK_INFO_COMPAT) return &track_info;
  if (name == CLAP_EXT_GUI) return plugin != nullptr && from(plugin).core_.editor ? &gui : nullptr;
  return nullptr;
}

void Instance::on_main_thread(const clap_plugin_t*) {}

// One output port and no audio inputs.
uint32_t Instance::audio_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 0 : 1; }

bool Instance::audio_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                               clap_audio_port_info_t* info) {
  if (is_input || index != 0 || info == nullptr) return false;
  const Instance& self = from(plugin);
  *info = {};
  info->id = 0;
  copy_text(info->name, sizeof info->name, "Output");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = self.info_.main_output_channels;
  // The stereo port type is set only for exactly two channels; any other count gets no type.
  info->port_type = self.info_.main_output_channels == 2 ? CLAP_PORT_STEREO : nullptr;
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}

uint32_t Instance::audio_ports_config_count(const clap_plugin_t*) { return 1; }

bool Instance::audio_ports_config_get(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config) {
  if (index != 0 || config == nullptr) return false;
  const Instance& self = from(plugin);
  *config = {};
  config->id = 0;
  copy_text(config->name, sizeof config->name, "Stereo");
  config->input_port_count = 0;
  config->output_port_count = 1;
  config->has_main_input = false;
  config->has_main_output = true;
  config->main_output_channel_count = self.info_.main_output_channels;
  config->main_output_port_type = self.info_.main_output_channels == 2 ? CLAP_PORT_STEREO : nullptr;
  return true;
}

// Accepts only config 0, and only while inactive.
bool Instance::audio_ports_config_select(const clap_plugin_t* plugin, clap_id config_id) {
  return config_id == 0 && !from(plugin).active_;
}

// One note input and no note outputs.
uint32_t Instance::note_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 1 : 0; }

bool Instance::note_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info) {
  if (!is_input || index != 0 || info == nullptr) return false;
  *info = {};
  info->id = 0;
  // CLAP note events and MIDI 1.0 are accepted; MPE and MIDI 2 are not offered.
  info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
  info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
  copy_text(info->name, sizeof info->name, from(plugin).info_.note_input_name);
  return true;
}

// Indices follow the table's order, as in params_get_info.
uint32_t Instance::params_count(const clap_plugin_t* plugin) { return uint32_t(from(plugin).core_.table.size()); }

bool Instance::params_get_info(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
  const Instance& self = from(plugin);
  if (info == nullptr || index >= self.core_.table.size()) return false;
  const ParamTableEntry& entry = self.core_.table[index];
  const Param& param = *entry.param.param;
  const double steps = host_steps(param);
  *info = {};
  // The id is the entry's hash, the same key that handle_event and params_get_value look up with
  // find_by_hash.
  info->id = entry.hash;
  std::uint32_t flags = 0;
  if (param.step_count() > 0) flags |= CLAP_PARAM_IS_STEPPED;
  if (entry.param.kind == ParamKind::Enum) flags |= CLAP_PARAM_IS_ENUM;
  // Non-automatable parameters lose both automation and modulation; hidden ones are also marked
  // read-only.
  if ((param.flags() & kParamNonAutomatable) == 0) flags |= CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
  if ((param.flags() & kParamHidden) != 0) flags |= CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY;
  if ((param.flags() & kParamBypass) != 0) flags |= CLAP_PARAM_IS_BYPASS;
  info->flags = flags;
  // No cookie, so the host sends none and each event is found by id.
  info->cookie = nullptr;
  copy_text(info->name, sizeof info->name, param.name());
  copy_text(info->module, sizeof info->module, entry.group);
  // The range is 0..steps: 0..4 for a 4-step parameter and 0..1 for a continuous one, with the
  // default converted the same way.
  info->min_value = 0.0;
  info->max_value = steps;
  info->default_value = to_host_value(param, param.default_normalized_value());
  return true;
}

bool Instance::params_get_value(const clap_plugin_t* plugin, clap_id id, double* value) {
  const Instance& self = from(plugin);
  const ParamTableEntry* entry = self.core_.table.find_by_hash(id);
  if (entry == nullptr || value == nullptr) return false;
  *value = to_host_value(*entry->param.param, entry->param.param->unmodulated_normalized_value());
  return true;
}

bool Instance::params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* buffer,
                                    uint32_t capacity) {
  const Instance& self = from(plugin);
  const ParamTableEntry* entry = self.core_.table.find_by_hash(id);
  // NaN is refused before the division. Exceptions from formatting become false, so they never
  // cross the C boundary.
  if (entry == nullptr || buffer == nullptr || capacity == 0 || std::isnan(value)) return false;
  try {
    const Param& param = *entry->param.param;
    // Divides by host_steps to turn the host value back into a normalized one before formatting.
    copy_text(buffer, capacity, param.normalized_value_to_string(float(value / host_steps(param)), true));
  } catch (...) {
    return false;
  }
  return true;
}

bool Instance::params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text, double* value) {
  const Instance& self = from(plugin);
  const ParamTableEntry* entry = self.core_.table.find_by_hash(id);
  if (entry == nullptr || text == nullptr || value == nullptr) return false;
  try {
    const std::optional<float> normalized = entry->param.param->string_to_normalized_value(text);
    // Text that does not parse yields false and leaves *value untouched.
    if (!normalized) return false;
    *value = to_host_value(*entry->param.param, *normalized);
  } catch (...) {
    return false;
  }
  return true;
}

void Instance::params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                            const clap_output_events_t* out) {
  // With a null driver, parameter events apply immediately; pending editor gestures are then
  // pushed to out.
  Instance& self = from(plugin);
  if (in != nullptr && in->size != nullptr && in->get != nullptr) {
    const std::uint32_t count = in->size(in);
    for (std::uint32_t i = 0; i < count; ++i) self.handle_event(in->get(in, i), nullptr);
  }
  self.deliver_gestures(out);
}

bool Instance::save(const clap_ostream_t* stream) {
  // Writes a length prefix and then the document bytes, the framing that load reads back.
  if (stream == nullptr || stream->write == nullptr) return false;
  const std::string document =
      state::write_document(core_.table, core_.params->serialize_fields(), info_.version);
  // Loops because the stream may accept fewer bytes than asked; zero or a negative count ends with
  // failure, so a stuck stream cannot loop forever. The min guards against a count larger than
  // requested.
  const auto write_all = [stream](const void* data, std::uint64_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const std::int64_t written = stream->write(stream, bytes, size);
      if (written <= 0) return false;
      const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(written), size);
      bytes += n;
      size -= n;
    }
    return true;
  };
  const auto length = state_length_field(document.size());
  if (!write_all(length.data(), length.size())) {
    log(LogLevel::Error, kLogTarget, "Failed to save state: Error or end of stream while writing the state length");
    return false;
  }
  if (!write_all(document.data(), document.size())) {
    log(LogLevel::Error, kLogTarget, "Failed to save state: Error or end of stream while writing the state buffer");
    return false;
  }
  log(LogLevel::Trace, kLogTarget, "Saved state ({} bytes)", document.size());
  return true;
}

bool Instance::load(const clap_istream_t* stream) {
  // Reads exactly kStateLengthBytes for the prefix, and any error or early end fails the load. The
  // body is then read up to the stated size, and an early end keeps what arrived. The parsed
  // document is applied, the editor refreshed and the host asked to rescan values.
  if (stream == nullptr || stream->read == nullptr) return false;
  std::array<std::uint8_t, kStateLengthBytes> length{};
  std::uint64_t got = 0;
  while (got < length.size()) {
    const std::int64_t n = stream->read(stream, length.data() + got, length.size() - got);
    if (n <= 0) {
      log(LogLevel::Error, kLogTarget, "Failed to load state: Error or end of stream while reading the state length");
      return false;
    }
    got += std::min<std::uint64_t>(std::uint64_t(n), length.size() - got);
  }
  const std::uint64_t size = read_state_length(length);
  // The bound is checked before resize, so a corrupt prefix cannot request a huge allocation.
  if (size > state::kMaxDocumentSize) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: Malformed length");
    return false;
  }
  std::string document;
  try {
    document.resize(size);
  } catch (const std::bad_alloc&) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: Failed to allocate buffer for state stream");
    return false;
  }
  std::uint64_t read = 0;
  while (read < size) {
    const std::int64_t n = stream->read(stream, document.data() + read, size - read);
    if (n < 0) {
      log(LogLevel::Error, kLogTarget, "Failed to load state: Error while reading the state buffer");
      return false;
    }
    if (n == 0) break;  // the bytes so far are the document
    read += std::min<std::uint64_t>(std::uint64_t(n), size - read);
  }
  // Shrinks to the bytes actually read, so the parser never sees trailing zero bytes.
  document.resize(read);

  const std::optional<state::Document> parsed = state::read_document(document);
  if (!parsed) return false;
  // sample_rate_ may still be empty if the host loads state before the first activate.
  state::apply_document(*parsed, core_.table, *core_.params, sample_rate_);
  if (core_.editor) core_.editor->param_values_changed();
  // Only values changed, not the list, so VALUES is enough for the host.
  if (host_params_ != nullptr && host_params_->rescan != nullptr) host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
  log(LogLevel::Trace, kLogTarget, "Loaded state ({} bytes)", document.size());
  return true;
}

bool Instance::state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  // No exception may cross the C boundary; every kind is caught and logged as out of memory.
  try {
    return from(plugin).save(stream);
  } catch (...) {
    log(LogLevel::Error, kLogTarget, "Failed to save state: out of memory");
    return false;
  }
}

bool Instance::state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  try {
    return from(plugin).load(stream);
  } catch (...) {
    log(LogLevel::Error, kLogTarget, "Failed to load state: out of memory");
    return false;
  }
}

// No added delay, so the host compensates nothing.
uint32_t Instance::latency_get(const clap_plugin_t*) { return 0; }

// The instrument keeps itself alive (reverb and delay tails, held keys): an
// infinite tail.
uint32_t Instance::tail_get(const clap_plugin_t*) { return uint32_t(INT32_MAX); }

// The instrument can render faster or slower than real time.
bool Instance::render_has_hard_realtime_requirement(const clap_plugin_t*) { return false; }

bool Instance::render_set(const clap_plugin_t*, clap_plugin_render_mode mode) {
  // Either known mode is accepted without being stored; any other value returns false.
  return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
}

// No pages are offered, so get always fails.
uint32_t Instance::remote_controls_count(const clap_plugin_t*) { return 0; }

bool Instance::remote_controls_get(const clap_plugin_t*, uint32_t, clap_remote_controls_page_t*) { return false; }

void Instance::track_info_changed(const clap_plugin_t* plugin) {
  const Instance& self = from(plugin);
  // The track info is fetched only to log its name; nothing else uses it.
  if (self.host_track_info_ == nullptr || self.host_track_info_->get == nullptr) return;
  clap_track_info_t info{};
  if (self.host_track_info_->get(self.host_, &info)) {
    // The terminator is forced in case the host filled the whole name buffer.
    info.name[sizeof info.name - 1] = '\0';
    log(LogLevel::Debug, kLogTarget, "Track info changed: {}", info.name);
  }
}

// ---------------------------------------------------------------------------
// Editor

void Instance::request_flush() const {
  // Without the host's params extension this does nothing, and queued gestures wait for the next
  // process call.
  if (host_params_ != nullptr && host_params_->request_flush != nullptr) host_params_->request_flush(host_);
}

void Instance::deliver_gestures(const clap_output_events_t* out) {
  // Empties the editor's gesture queue into the host's output queue in order. A Set becomes a
  // value event at time 0 with note id, port, channel and key at -1, meaning the whole parameter;
  // Begin and End become gesture events. Each push's result is returned to drain.
  if (out == nullptr || out->try_push == nullptr) return;
  gestures_.drain([out](const ParamGesture& gesture) {
    if (gesture.kind == ParamGesture::Kind::Set) {
      clap_event_param_value_t event{};
      // Header fields: size, sample time 0, core space, type and no flags.
      event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      event.param_id = gesture.param_id;
      event.cookie = nullptr;
      event.note_id = -1;
      event.port_index = -1;
      event.channel = -1;
      event.key = -1;
      event.value = gesture.value;
      return out->try_push(out, &event.header);
    }
    clap_event_param_gesture_t event{};
    const std::uint16_t type =
        gesture.kind == ParamGesture::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.param_id = gesture.param_id;
    return out->try_push(out, &event.header);
  });
}

void Instance::close_editor_window() {
  // Does nothing without a window. After the window goes, end_all closes any drag still open, and
  // a flush is requested so those End gestures reach the host.
  if (editor_window_ == nullptr) return;
  editor_window_.reset();
  // A drag cut short by the closing window still ends for the host.
  gestures_.end_all();
  if (!gestures_.empty()) request_flush();
}

bool Instance::gui_is_api_supported(const clap_plugin_t* plugin, const char* api, bool is_floating) {
  // Only embedded X11 is supported, and only when there is an editor.
  return from(plugin).core_.editor != nullptr && api != nullptr && std::string_view(api) == CLAP_WINDOW_API_X11 &&
         !is_floating;
}

bool Instance::gui_get_preferred_api(const clap_plugin_t* plugin, const char** api, bool* is_floating) {
  if (from(plugin).core_.editor == nullptr) return false;
  if (api != nullptr) *api = CLAP_WINDOW_API_X11;
  if (is_floating != nullptr) *is_floating = false;
  return true;
}

bool Instance::gui_create(const clap_plugin_t* plugin, const char* api, bool is_floating) {
  if (!gui_is_api_supported(plugin, api, is_floating)) return false;
  // Only records that the host created the gui; gui_set_parent refuses until then and opens the
  // window itself.
  from(plugin).gui_created_ = true;
  return true;
}

void Instance::gui_destroy(const clap_plugin_t* plugin) {
  Instance& self = from(plugin);
  // Closes any open window and clears the flag, so a later gui_set_parent needs a new gui_create.
  self.close_editor_window();
  self.gui_created_ = false;
}

bool Instance::gui_set_scale(const clap_plugin_t* plugin, double scale) {
  const Instance& self = from(plugin);
  // False when there is no editor or the editor rejects the scale.
  return self.core_.editor != nullptr && self.core_.editor->set_scale_factor(static_cast<float>(scale));
}

bool Instance::gui_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  const Instance& self = from(plugin);
  if (self.core_.editor == nullptr || width == nullptr || height == nullptr) return false;
  const PhysicalSize size = self.core_.editor->size();
  *width = size.width;
  *height = size.height;
  return true;
}

// The window keeps the size of its zoom; only the editor's own zoom choices change it.
bool Instance::gui_can_resize(const clap_plugin_t*) { return false; }

bool Instance::gui_get_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) {
  const Instance& self = from(plugin);
  if (self.core_.editor == nullptr || hints == nullptr) return false;
  // Reports no resizing, with the aspect ratio of the current size.
  const PhysicalSize size = self.core_.editor->size();
  hints->can_resize_horizontally = false;
  hints->can_resize_vertically = false;
  hints->preserve_aspect_ratio = true;
  hints->aspect_ratio_width = size.width;
  hints->aspect_ratio_height = size.height;
  return true;
}

bool Instance::gui_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  const Instance& self = from(plugin);
  if (self.core_.editor == nullptr || width == nullptr || height == nullptr) return false;
  // The host's proposed size is replaced by the one the editor chooses.
  const PhysicalSize size = self.core_.editor->adjust_size({*width, *height});
  *width = size.width;
  *height = size.height;
  return true;
}

bool Instance::gui_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
  const Instance& self = from(plugin);
  return self.core_.editor != nullptr && self.core_.editor->set_size({width, height});
}

bool Instance::gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
  Instance& self = from(plugin);
  // Only an X11 parent is accepted, and only after gui_create.
  if (self.core_.editor == nullptr || !self.gui_created_ || window == nullptr || window->api == nullptr ||
      std::string_view(window->api) != CLAP_WINDOW_API_X11) {
    return false;
  }
  // An existing window is closed before a new one opens.
  self.close_editor_window();
  // The handle arrives as a wider integer and is narrowed to 32 bits for spawn, so zero and any id
  // above 0xFFFFFFFF are refused.
  if (window->x11 == 0 || window->x11 > 0xFFFFFFFFul) {
    log(LogLevel::Warn, kLogTarget, "The editor cannot open in the X11 window 0x{:x}", window->x11);
    return false;
  }
  // The editor receives the shared gui_host_, which keeps relaying its edits to this instance.
  self.editor_window_ = self.core_.editor->spawn(static_cast<std::uint32_t>(window->x11), self.gui_host_);
  return self.editor_window_ != nullptr;
}

// The editor is always embedded: it never floats over another window.
bool Instance::gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }

// The host's title suggestion is ignored.
void Instance::gui_suggest_title(const clap_plugin_t*, const char*) {}

// The host shows and hides its own window, and the embedded one with it.
bool Instance::gui_show(const clap_plugin_t* plugin) { return from(plugin).editor_window_ != nullptr; }
// Both report true only while a window exists and change nothing themselves.
bool Instance::gui_hide(const clap_plugin_t* plugin) { return from(plugin).editor_window_ != nullptr; }

}  // namespace framework::clap
