// A tiny CLAP library for testing the host loader before a real plug-in
// exists: one plug-in that writes its "Gain" parameter as a constant into
// every output channel, applies gain changes at their sample offsets, echoes
// note events to its output list and saves the gain as 8 raw bytes.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/clap/abi/all.h"

namespace {

// `host_test.cpp` creates the plug-in under this exact string; `factory_create` compares the whole
// id, so a prefix such as "test.fake" gets nullptr.
constexpr char plugin_id[] = "test.fake-gain";
constexpr clap_id gain_id = 1;

// CLAP feature lists end with nullptr, which is how a host finds the end of the list.
const char* const features[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_STEREO,
                                nullptr};

// Fields follow the descriptor's layout: version, id, name, vendor, then the url, manual url and
// support url (all null here), the version string, the description and the features.
const clap_plugin_descriptor_t descriptor = {
    CLAP_VERSION_INIT, plugin_id, "Fake Gain",
    "Tolvanel tests",  nullptr,   nullptr,
    nullptr,           "1.0",     "writes its gain into every channel",
    features};

// `plugin` is the struct handed to the host, and its `plugin_data` points back to this object.
// `log` stays null until `init`, and `gain` starts at 0.5, the same as the parameter's default
// value.
struct FakePlugin {
  clap_plugin_t plugin;
  const clap_host_t* host;
  const clap_host_log_t* log = nullptr;
  double gain = 0.5;
};

// Recovers the instance from the `plugin_data` pointer that `factory_create` set.
FakePlugin& self(const clap_plugin_t* plugin) {
  return *static_cast<FakePlugin*>(plugin->plugin_data);
}

void log(const FakePlugin& p, const char* message) {
  if (p.log) p.log->log(p.host, CLAP_LOG_INFO, message);
}

// Only core-space parameter-value events for `gain_id` change the gain; every other event passes
// untouched, and the value is stored without clamping.
void apply(FakePlugin& p, const clap_event_header_t* event) {
  if (event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE) return;
  const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
  if (value->param_id == gain_id) p.gain = value->value;
}

// Writes `gain` into frames [from, to) of every channel of every output port, 32-bit buffers only;
// when from >= to nothing is written.
void fill(const clap_process_t* process, uint32_t from, uint32_t to, double gain) {
  for (uint32_t port = 0; port < process->audio_outputs_count; ++port) {
    const clap_audio_buffer_t& buffer = process->audio_outputs[port];
    for (uint32_t c = 0; c < buffer.channel_count; ++c)
      for (uint32_t i = from; i < to; ++i) buffer.data32[c][i] = static_cast<float>(gain);
  }
}

// Events are taken in list order. Each one first fills the frames before its time with the old
// gain, then applies its change. For example, with 128 frames and a gain event at time 64 setting
// 0.25, frames 0–63 hold 0.5 and frames 64–127 hold 0.25.
clap_process_status CLAP_ABI process(const clap_plugin_t* plugin, const clap_process_t* process) {
  FakePlugin& p = self(plugin);
  uint32_t done = 0;
  const uint32_t count = process->in_events->size(process->in_events);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* event = process->in_events->get(process->in_events, i);
    // Clamped so that an event stamped past the block still fills only up to `frames_count`.
    const uint32_t at = event->time < process->frames_count ? event->time : process->frames_count;
    fill(process, done, at, p.gain);
    // `done` never moves back, so an event earlier than the previous one rewrites no frames: its
    // `fill` has from >= to.
    done = at > done ? at : done;
    apply(p, event);
    // Note events are echoed to the output list unchanged, and the `try_push` result is not
    // checked; parameter events are not echoed.
    if (event->type == CLAP_EVENT_NOTE_ON || event->type == CLAP_EVENT_NOTE_OFF)
      process->out_events->try_push(process->out_events, event);
  }
  fill(process, done, process->frames_count, p.gain);
  return CLAP_PROCESS_CONTINUE;
}

uint32_t CLAP_ABI params_count(const clap_plugin_t*) { return 1; }

// The struct is zeroed first, so the cookie and `min_value` are 0 and the range is 0 to 1. Only
// index 0 exists, matching `params_count`.
bool CLAP_ABI params_get_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
  if (index != 0) return false;
  *info = clap_param_info_t{};
  info->id = gain_id;
  info->flags = CLAP_PARAM_IS_AUTOMATABLE;
  std::snprintf(info->name, sizeof(info->name), "Gain");
  std::snprintf(info->module, sizeof(info->module), "Main");
  info->max_value = 1.0;
  info->default_value = 0.5;
  return true;
}

bool CLAP_ABI params_get_value(const clap_plugin_t* plugin, clap_id id, double* value) {
  if (id != gain_id) return false;
  *value = self(plugin).gain;
  return true;
}

bool CLAP_ABI params_value_to_text(const clap_plugin_t*, clap_id id, double value, char* text,
                                   uint32_t size) {
  // True for the gain id whenever `snprintf` reports at least one character; for example, 0.25
  // becomes "0.25".
  return id == gain_id && std::snprintf(text, size, "%.2f", value) > 0;
}

bool CLAP_ABI params_text_to_value(const clap_plugin_t*, clap_id id, const char* text,
                                   double* value) {
  // `*value` is written before the id is checked, so a wrong id still overwrites it. The call
  // returns true only for `gain_id` when `strtod` parsed at least one character ("0.75" gives
  // 0.75, "abc" gives false).
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return id == gain_id && end != text;
}

void CLAP_ABI params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                           const clap_output_events_t*) {
  // Applies every parameter-value event in `in` to the gain, which works without activation;
  // nothing is pushed to the output list.
  for (uint32_t i = 0; i < in->size(in); ++i) apply(self(plugin), in->get(in, i));
}

const clap_plugin_params_t params = {params_count,         params_get_info,      params_get_value,
                                     params_value_to_text, params_text_to_value, params_flush};

// The state is the gain's 8 bytes; both directions loop, since a host stream
// may take or give fewer bytes per call than asked.
bool CLAP_ABI state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  // The raw in-memory bytes of the double, so the saved state uses this machine's byte order.
  const auto* bytes = reinterpret_cast<const char*>(&self(plugin).gain);
  for (uint64_t done = 0; done < sizeof(double);) {
    const int64_t n = stream->write(stream, bytes + done, sizeof(double) - done);
    // A write of 0 ends the save like an error, so a stream that accepts nothing cannot keep the
    // loop spinning.
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool CLAP_ABI state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  // Bytes are gathered in a local buffer and copied into `gain` only after all 8 have arrived, so
  // a load that fails part way leaves the gain as it was.
  char bytes[sizeof(double)];
  for (uint64_t done = 0; done < sizeof(bytes);) {
    const int64_t n = stream->read(stream, bytes + done, sizeof(bytes) - done);
    if (n <= 0) return false;
    done += static_cast<uint64_t>(n);
  }
  std::memcpy(&self(plugin).gain, bytes, sizeof(bytes));
  return true;
}

const clap_plugin_state_t state = {state_save, state_load};

bool CLAP_ABI init(const clap_plugin_t* plugin) {
  FakePlugin& p = self(plugin);
  // The host may return null here; `log` then stays null and every log call is silently skipped.
  p.log = static_cast<const clap_host_log_t*>(p.host->get_extension(p.host, CLAP_EXT_LOG));
  log(p, "init");
  return true;
}

// Frees the object `factory_create` allocated with new; the `clap_plugin_t` the host holds is part
// of it and is gone afterwards.
void CLAP_ABI destroy(const clap_plugin_t* plugin) { delete &self(plugin); }

bool CLAP_ABI activate(const clap_plugin_t* plugin, double, uint32_t, uint32_t) {
  const FakePlugin& p = self(plugin);
  // Each activation asks for one main-thread callback, which the host answers by calling
  // `on_main_thread`, and that logs "main thread callback".
  p.host->request_callback(p.host);
  return true;
}

void CLAP_ABI deactivate(const clap_plugin_t*) {}
bool CLAP_ABI start_processing(const clap_plugin_t*) { return true; }
void CLAP_ABI stop_processing(const clap_plugin_t*) {}
void CLAP_ABI reset(const clap_plugin_t*) {}

// Only the params and state extensions are offered; any other id gets nullptr.
const void* CLAP_ABI get_extension(const clap_plugin_t*, const char* id) {
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state;
  return nullptr;
}

void CLAP_ABI on_main_thread(const clap_plugin_t* plugin) {
  log(self(plugin), "main thread callback");
}

uint32_t CLAP_ABI factory_count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* CLAP_ABI factory_descriptor(const clap_plugin_factory_t*,
                                                            uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* CLAP_ABI factory_create(const clap_plugin_factory_t*, const clap_host_t* host,
                                             const char* id) {
  // An unknown id gets nullptr. Each match allocates a separate instance, so two instances made
  // from one library keep separate gains.
  if (std::strcmp(id, plugin_id) != 0) return nullptr;
  auto* p = new FakePlugin{};
  p->host = host;
  // The brace order follows the `clap_plugin` fields: descriptor, plugin_data, then the callbacks
  // from init to `on_main_thread`.
  p->plugin = clap_plugin_t{
      &descriptor,     p,     init,    destroy,       activate,      deactivate, start_processing,
      stop_processing, reset, process, get_extension, on_main_thread};
  return &p->plugin;
}

const clap_plugin_factory_t factory = {factory_count, factory_descriptor, factory_create};

bool CLAP_ABI entry_init(const char*) { return true; }
void CLAP_ABI entry_deinit() {}

const void* CLAP_ABI entry_get_factory(const char* id) {
  return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}

}  // namespace

// The exported C symbol a loader looks up by name; a shared library without it is the "no
// clap_entry" case in `host_test.cpp`.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init,
                                                               entry_deinit, entry_get_factory};
