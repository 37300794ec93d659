#pragma once
// One plug-in instance as a CLAP host sees it: the clap_plugin_t with its
// extensions, translating the host's calls into the framework's Plugin calls.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/clap/abi/all.h"
#include "framework/core/instance_core.h"
#include "framework/core/plugin.h"
#include "framework/params/param_table.h"

namespace framework::clap {

// The descriptor's texts, kept alive for as long as the library is loaded.
struct Descriptor {
  explicit Descriptor(const PluginInfo& info);
  std::string id, name, vendor, url, manual_url, support_url, version, description;
  std::vector<const char*> features;
  clap_plugin_descriptor_t descriptor{};
};

class Instance {
 public:
  Instance(const clap_host_t* host, const PluginInfo& info, const clap_plugin_descriptor_t* descriptor,
           std::unique_ptr<Plugin> plugin);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap_plugin_t* clap_plugin() const { return &clap_plugin_; }

 private:
  static Instance& from(const clap_plugin_t* plugin);

  // clap_plugin_t
  static bool init(const clap_plugin_t* plugin);
  static void destroy(const clap_plugin_t* plugin);
  static bool activate(const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames, uint32_t max_frames);
  static void deactivate(const clap_plugin_t* plugin);
  static bool start_processing(const clap_plugin_t* plugin);
  static void stop_processing(const clap_plugin_t* plugin);
  static void reset(const clap_plugin_t* plugin);
  static clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* process);
  static const void* get_extension(const clap_plugin_t* plugin, const char* id);
  static void on_main_thread(const clap_plugin_t* plugin);

  // Extensions.
  static uint32_t audio_ports_count(const clap_plugin_t* plugin, bool is_input);
  static bool audio_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
  static uint32_t audio_ports_config_count(const clap_plugin_t* plugin);
  static bool audio_ports_config_get(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
  static bool audio_ports_config_select(const clap_plugin_t* plugin, clap_id config_id);
  static uint32_t note_ports_count(const clap_plugin_t* plugin, bool is_input);
  static bool note_ports_get(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
  static uint32_t params_count(const clap_plugin_t* plugin);
  static bool params_get_info(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info);
  static bool params_get_value(const clap_plugin_t* plugin, clap_id id, double* value);
  static bool params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* buffer,
                                   uint32_t capacity);
  static bool params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text, double* value);
  static void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
  static bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  static bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream);
  static uint32_t latency_get(const clap_plugin_t* plugin);
  static uint32_t tail_get(const clap_plugin_t* plugin);
  static bool render_has_hard_realtime_requirement(const clap_plugin_t* plugin);
  static bool render_set(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
  static uint32_t remote_controls_count(const clap_plugin_t* plugin);
  static bool remote_controls_get(const clap_plugin_t* plugin, uint32_t index, clap_remote_controls_page_t* page);
  static void track_info_changed(const clap_plugin_t* plugin);
  static bool gui_is_api_supported(const clap_plugin_t* plugin, const char* api, bool is_floating);
  static bool gui_get_preferred_api(const clap_plugin_t* plugin, const char** api, bool* is_floating);
  static bool gui_create(const clap_plugin_t* plugin, const char* api, bool is_floating);
  static void gui_destroy(const clap_plugin_t* plugin);
  static bool gui_set_scale(const clap_plugin_t* plugin, double scale);
  static bool gui_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  static bool gui_can_resize(const clap_plugin_t* plugin);
  static bool gui_get_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
  static bool gui_adjust_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  static bool gui_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
  static bool gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window);
  static bool gui_set_transient(const clap_plugin_t* plugin, const clap_window_t* window);
  static void gui_suggest_title(const clap_plugin_t* plugin, const char* title);
  static bool gui_show(const clap_plugin_t* plugin);
  static bool gui_hide(const clap_plugin_t* plugin);

  // The editor window's side of parameter gestures: sets the parameter and
  // queues the gesture for the host's next process or flush.
  class GuiHost;
  // Hands the queued gestures to the host as output events.
  void deliver_gestures(const clap_output_events_t* out);
  void close_editor_window();
  void request_flush() const;

  // Host steps of a parameter: 1 for a continuous one (its host range is 0..1).
  static double host_steps(const Param& param);
  // Applies one input event: parameters directly, notes into the driver when `driver` is set.
  void handle_event(const clap_event_header_t* event, ProcessDriver* driver);
  bool save(const clap_ostream_t* stream);
  bool load(const clap_istream_t* stream);

  template <typename T>
  const T* host_extension(const char* id) const;

  clap_plugin_t clap_plugin_{};
  const clap_host_t* host_;
  const PluginInfo& info_;
  InstanceCore core_;

  GestureQueue gestures_;
  std::shared_ptr<EditorHost> gui_host_;  // null without an editor
  std::unique_ptr<EditorWindow> editor_window_;
  bool gui_created_ = false;
  // The rate the editor's edits start their smoothers at; 0 while inactive,
  // when they jump instead. Read on the editor's window thread.
  std::atomic<float> editor_smoothing_rate_{0.0f};

  const clap_host_params_t* host_params_ = nullptr;
  const clap_host_state_t* host_state_ = nullptr;
  const clap_host_latency_t* host_latency_ = nullptr;
  const clap_host_track_info_t* host_track_info_ = nullptr;
  const clap_host_thread_check_t* host_thread_check_ = nullptr;
  const clap_host_voice_info_t* host_voice_info_ = nullptr;
  const clap_host_gui_t* host_gui_ = nullptr;

  std::optional<float> sample_rate_;  // known once activated
  bool active_ = false;
};

}  // namespace framework::clap
