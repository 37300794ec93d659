// One plug-in instance driven through its whole lifecycle, with helpers for
// the extensions tests and tools use most.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/clap/abi/all.h"
#include "tools/clap_host/events.h"
#include "tools/clap_host/host.h"
#include "tools/clap_host/library.h"
#include "tools/clap_host/streams.h"

namespace tools::clap_host {

// The extension ids a host asks for, per plug-in extension type: the stable id
// first, then the draft ids that older plug-ins still answer to.
template <class Extension>
struct ExtensionIds;

#define TOOLS_CLAP_HOST_EXTENSION(Type, ...)                                \
  template <>                                                               \
  struct ExtensionIds<Type> {                                               \
    static auto ids() { return std::to_array<const char*>({__VA_ARGS__}); } \
  }

TOOLS_CLAP_HOST_EXTENSION(clap_plugin_audio_ports_t, CLAP_EXT_AUDIO_PORTS);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_audio_ports_config_t, CLAP_EXT_AUDIO_PORTS_CONFIG);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_audio_ports_config_info_t, CLAP_EXT_AUDIO_PORTS_CONFIG_INFO,
                          CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_note_ports_t, CLAP_EXT_NOTE_PORTS);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_params_t, CLAP_EXT_PARAMS);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_state_t, CLAP_EXT_STATE);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_latency_t, CLAP_EXT_LATENCY);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_tail_t, CLAP_EXT_TAIL);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_render_t, CLAP_EXT_RENDER);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_remote_controls_t, CLAP_EXT_REMOTE_CONTROLS,
                          CLAP_EXT_REMOTE_CONTROLS_COMPAT);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_track_info_t, CLAP_EXT_TRACK_INFO,
                          CLAP_EXT_TRACK_INFO_COMPAT);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_gui_t, CLAP_EXT_GUI);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_timer_support_t, CLAP_EXT_TIMER_SUPPORT);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_posix_fd_support_t, CLAP_EXT_POSIX_FD_SUPPORT);
TOOLS_CLAP_HOST_EXTENSION(clap_plugin_voice_info_t, CLAP_EXT_VOICE_INFO);

#undef TOOLS_CLAP_HOST_EXTENSION

// Owns one instance from create to destroy. Calls are made in the order a host
// makes them, and a call out of order (process before start_processing,
// activate twice) is refused here instead of reaching the plug-in. The
// destructor unwinds whatever state the instance is in: stop_processing,
// deactivate, destroy. The Host must outlive the Plugin; the Library is kept
// loaded by the Plugin itself. Like a host, the owner makes one call at a
// time; the audio calls may come from another thread than the others.
class Plugin {
 public:
  // Creates the plug-in with that id through the library's factory and
  // initializes it; null with a reason in *error when either step fails.
  static std::unique_ptr<Plugin> create(std::shared_ptr<Library> library, Host& host,
                                        const std::string& plugin_id, std::string* error = nullptr);

  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap_plugin_t* clap() const { return plugin_; }
  const clap_plugin_descriptor_t* descriptor() const { return plugin_->desc; }
  Host& host() const { return host_; }

  // --- Lifecycle -------------------------------------------------------

  // Channel counts of the audio output ports presented to process, one entry
  // per port; {2} (one stereo port) by default, {} for no port, {0} or {1}
  // for odd layouts. Applies from the next activate; refused while active.
  bool set_output_ports(std::vector<uint32_t> channel_counts);

  // Written to every output sample before each block. A NaN makes samples
  // the plug-in left unwritten stand out.
  void set_output_fill(float value) { output_fill_ = value; }

  bool activate(double sample_rate, uint32_t min_frames, uint32_t max_frames);
  void deactivate();
  bool start_processing();
  void stop_processing();
  void reset();

  bool active() const { return active_; }
  bool processing() const { return processing_; }
  double sample_rate() const { return sample_rate_; }

  // --- Processing ------------------------------------------------------

  // Renders one block of frames (0..max_frames) with the input events, which
  // must be sorted by time (EventList::sort_by_time), capturing what the
  // plug-in emits into out. The calling thread becomes the host's audio
  // thread. Answers CLAP_PROCESS_ERROR without calling the plug-in when it
  // is not processing or the block is longer than max_frames.
  clap_process_status process(uint32_t frames, const EventList& in, EventList& out,
                              const clap_event_transport_t* transport = nullptr);
  clap_process_status process(uint32_t frames);

  // One output channel of the last block.
  std::span<const float> output(uint32_t port, uint32_t channel) const;

  // Runs on_main_thread once if the plug-in asked for it; answers whether it ran.
  bool run_main_thread_callback();

  // Calls on_timer once for every timer the plug-in has registered.
  void fire_timers();

  // --- Extensions ------------------------------------------------------

  const void* extension(const char* id) const;

  template <class Extension>
  const Extension* extension() const {
    for (const char* id : ExtensionIds<Extension>::ids())
      if (const void* found = extension(id)) return static_cast<const Extension*>(found);
    return nullptr;
  }

  // Parameters, empty or nullopt when the plug-in has no params extension or
  // declines the call.
  std::vector<clap_param_info_t> param_infos() const;
  std::optional<double> param_value(clap_id param_id) const;
  std::optional<std::string> value_to_text(clap_id param_id, double value) const;
  std::optional<double> text_to_value(clap_id param_id, const std::string& text) const;
  // Refused (false) while processing: process carries the events then.
  bool flush_params(const EventList& in, EventList& out);

  // State through memory streams that may be made to misbehave.
  std::optional<std::vector<uint8_t>> save_state(const WriteOptions& options = {}) const;
  bool load_state(std::span<const uint8_t> bytes, const ReadOptions& options = {});

 private:
  Plugin(std::shared_ptr<Library> library, Host& host, const clap_plugin_t* plugin);

  std::shared_ptr<Library> library_;  // destroyed last: the code lives there
  Host& host_;
  const clap_plugin_t* plugin_;

  bool active_ = false;
  bool processing_ = false;
  double sample_rate_ = 0.0;
  uint32_t max_frames_ = 0;
  int64_t steady_time_ = 0;

  std::vector<uint32_t> output_ports_{2};
  float output_fill_ = 0.0f;
  std::vector<std::vector<float>> channels_;       // every output channel, port by port
  std::vector<std::vector<float*>> channel_ptrs_;  // per port, into channels_
  std::vector<clap_audio_buffer_t> buffers_;       // per port
  uint32_t last_frames_ = 0;
  EventList idle_in_{0};
  EventList idle_out_;
};

}  // namespace tools::clap_host
