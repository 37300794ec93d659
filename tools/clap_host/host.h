// The host object handed to a plug-in: its identity, the host extensions a
// real host offers, and a record of every call the plug-in makes into it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/clap/abi/all.h"

namespace tools::clap_host {

// Which host extensions are offered. Everything is on by default; none()
// gives a host that offers nothing, as the plainest hosts do.
struct HostOptions {
  bool log = true;
  bool thread_check = true;
  bool params = true;
  bool state = true;
  bool latency = true;
  bool gui = true;
  bool track_info = true;
  bool voice_info = true;
  bool timer_support = true;
  bool posix_fd_support = true;

  static HostOptions none();
};

struct LogLine {
  clap_log_severity severity = CLAP_LOG_INFO;
  std::string message;
};

struct ParamClear {
  clap_id param_id = CLAP_INVALID_ID;
  clap_param_clear_flags flags = 0;
};

struct GuiResize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Timer {
  clap_id id = CLAP_INVALID_ID;
  uint32_t period_ms = 0;
};

struct WatchedFd {
  int fd = -1;
  clap_posix_fd_flags_t flags = 0;
};

// Everything the plug-in asked of the host so far.
struct HostCalls {
  uint32_t restart_requests = 0;
  uint32_t process_requests = 0;
  uint32_t callback_requests = 0;

  std::vector<LogLine> log;
  std::vector<clap_param_rescan_flags> param_rescans;
  std::vector<ParamClear> param_clears;
  uint32_t param_flush_requests = 0;
  uint32_t state_dirty_marks = 0;
  uint32_t latency_changes = 0;
  uint32_t voice_info_changes = 0;
  uint32_t track_info_reads = 0;

  std::vector<GuiResize> gui_resize_requests;
  uint32_t gui_resize_hints_changes = 0;
  uint32_t gui_show_requests = 0;
  uint32_t gui_hide_requests = 0;
  std::vector<bool> gui_closed;  // was_destroyed of each closed call

  // Timers and descriptors currently registered.
  std::vector<Timer> timers;
  std::vector<WatchedFd> fds;

  // Calls that break the contract: from a thread the extension does not
  // allow (a main-thread call from another thread, a flush request from the
  // audio thread), or with a null argument where a value is required.
  std::vector<std::string> violations;
};

// A host object for one or more plug-in instances. It must outlive them.
// The thread that builds it is the main thread; the audio thread is the one
// that last started processing or processed (Plugin records it), which may be
// the main thread when a test runs everything on one thread.
class Host {
 public:
  explicit Host(HostOptions options = {});
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const clap_host_t* clap() const { return &host_; }
  const HostOptions& options() const { return options_; }

  void set_main_thread(std::thread::id id) { main_thread_.store(id); }
  void set_audio_thread(std::thread::id id) { audio_thread_.store(id); }

  // What the track-info extension answers.
  void set_track_info(const clap_track_info_t& info);

  // How gui.request_resize is answered (after it is recorded): true when unset.
  // Called on the plug-in's thread with the host's lock held.
  void set_resize_answer(std::function<bool(uint32_t width, uint32_t height)> answer);

  // A snapshot of the calls recorded so far.
  HostCalls calls() const;
  // Forgets the recorded calls, keeping registered timers and descriptors.
  void clear_calls();

  // True (once) when the plug-in asked for an on_main_thread call since the
  // last time this was asked.
  bool take_callback_request() { return pending_callbacks_.exchange(0) > 0; }

 private:
  static Host& self(const clap_host_t* host) { return *static_cast<Host*>(host->host_data); }
  static const void* CLAP_ABI get_extension(const clap_host_t* host, const char* id);
  static void CLAP_ABI request_restart(const clap_host_t* host);
  static void CLAP_ABI request_process(const clap_host_t* host);
  static void CLAP_ABI request_callback(const clap_host_t* host);

  friend struct HostExtensions;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }
  bool on_audio_thread() const { return std::this_thread::get_id() == audio_thread_.load(); }

  clap_host_t host_;
  HostOptions options_;
  std::atomic<std::thread::id> main_thread_;
  std::atomic<std::thread::id> audio_thread_{};

  // The three requests may come from the audio thread: counted lock-free.
  std::atomic<uint32_t> restart_requests_{0};
  std::atomic<uint32_t> process_requests_{0};
  std::atomic<uint32_t> callback_requests_{0};
  std::atomic<uint32_t> pending_callbacks_{0};

  mutable std::mutex lock_;
  HostCalls calls_;
  clap_track_info_t track_info_;
  clap_id next_timer_id_ = 1;
  std::function<bool(uint32_t, uint32_t)> resize_answer_;
};

}  // namespace tools::clap_host
