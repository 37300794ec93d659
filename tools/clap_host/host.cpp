/*
 * Implements a recording CLAP host. The clap_host_t built in the constructor carries the Host as
 * host_data, and every static callback, including those in HostExtensions, turns that pointer back
 * into the Host with self(). Extension calls are recorded in calls_ under lock_, and
 * main-thread-only calls are checked against the thread that built the host; restart, process and
 * callback requests only bump atomics, so the audio thread can make them. get_extension hands out
 * a table only when its option is on, and calls() merges the locked record and the counters into
 * one copy.
 */
#include "tools/clap_host/host.h"

#include <algorithm>
#include <cstring>

namespace tools::clap_host {

// Starts from the all-on defaults and switches each extension off, so get_extension answers null
// for every id.
HostOptions HostOptions::none() {
  HostOptions options;
  options.log = false;
  options.thread_check = false;
  options.params = false;
  options.state = false;
  options.latency = false;
  options.gui = false;
  options.track_info = false;
  options.voice_info = false;
  options.timer_support = false;
  options.posix_fd_support = false;
  return options;
}

// The host side of every extension the test host offers. Each call records
// what it was asked under the host's lock; none of them is meant for the
// plug-in's audio path except the request counters, which are lock-free.
struct HostExtensions {
  // Runs record(host) under the lock. A call that the extension allows on the
  // main thread only names itself in main_only, so that a call from another
  // thread is recorded as a violation.
  template <class Record>
  static auto locked(const clap_host_t* host, const char* main_only, Record&& record) {
    // The return type is whatever record returns, so one helper serves both the void and the bool
    // callbacks.
    Host& h = Host::self(host);
    std::lock_guard guard(h.lock_);
    // The violation is recorded but the call still goes through, so the record shows both what was
    // asked and that it broke the rule.
    if (main_only && !h.on_main_thread())
      h.calls_.violations.push_back(std::string(main_only) + " off the main thread");
    return record(h.calls_, h);
  }

  static void CLAP_ABI log(const clap_host_t* host, clap_log_severity severity, const char* msg) {
    locked(host, nullptr, [&](HostCalls& calls, Host&) {
      // A null message is stored as an empty line, so the log keeps one entry per call.
      if (!msg) calls.violations.push_back("log with a null message");
      calls.log.push_back(LogLine{severity, msg ? msg : ""});
    });
  }

  // No lock: the thread ids are atomics, and these checks may be called from any thread, the audio
  // thread included.
  static bool CLAP_ABI is_main_thread(const clap_host_t* host) {
    return Host::self(host).on_main_thread();
  }
  static bool CLAP_ABI is_audio_thread(const clap_host_t* host) {
    return Host::self(host).on_audio_thread();
  }

  static void CLAP_ABI params_rescan(const clap_host_t* host, clap_param_rescan_flags flags) {
    locked(host, "params.rescan",
           [&](HostCalls& calls, Host&) { calls.param_rescans.push_back(flags); });
  }

  static void CLAP_ABI params_clear(const clap_host_t* host, clap_id param_id,
                                    clap_param_clear_flags flags) {
    locked(host, "params.clear", [&](HostCalls& calls, Host&) {
      calls.param_clears.push_back(ParamClear{param_id, flags});
    });
  }

  static void CLAP_ABI params_request_flush(const clap_host_t* host) {
    // No main-only name is passed; the lambda does its own check and flags only a caller that is
    // the audio thread and not also the main thread, so a test running both roles on one thread is
    // not reported.
    locked(host, nullptr, [&](HostCalls& calls, Host& h) {
      // On the audio thread the plug-in is inside process or flush already
      // and delivers its events there.
      if (h.on_audio_thread() && !h.on_main_thread())
        calls.violations.push_back("params.request_flush from the audio thread");
      ++calls.param_flush_requests;
    });
  }

  static void CLAP_ABI state_mark_dirty(const clap_host_t* host) {
    locked(host, "state.mark_dirty", [](HostCalls& calls, Host&) { ++calls.state_dirty_marks; });
  }

  static void CLAP_ABI latency_changed(const clap_host_t* host) {
    locked(host, "latency.changed", [](HostCalls& calls, Host&) { ++calls.latency_changes; });
  }

  static void CLAP_ABI voice_info_changed(const clap_host_t* host) {
    locked(host, "voice_info.changed", [](HostCalls& calls, Host&) { ++calls.voice_info_changes; });
  }

  static bool CLAP_ABI track_info_get(const clap_host_t* host, clap_track_info_t* info) {
    return locked(host, "track_info.get", [&](HostCalls& calls, Host& h) {
      // The read is counted even when info is null; the answer is then false and nothing is
      // written.
      ++calls.track_info_reads;
      if (info) *info = h.track_info_;
      return info != nullptr;
    });
  }

  static void CLAP_ABI gui_resize_hints_changed(const clap_host_t* host) {
    locked(host, nullptr, [](HostCalls& calls, Host&) { ++calls.gui_resize_hints_changes; });
  }

  static bool CLAP_ABI gui_request_resize(const clap_host_t* host, uint32_t width,
                                          uint32_t height) {
    return locked(host, nullptr, [&](HostCalls& calls, Host& h) {
      // Recorded before the answer is asked for. The answer runs with lock_ held, and lock_ is a
      // plain mutex, so an answer that calls a locking host method would deadlock.
      calls.gui_resize_requests.push_back(GuiResize{width, height});
      return h.resize_answer_ ? h.resize_answer_(width, height) : true;
    });
  }

  static bool CLAP_ABI gui_request_show(const clap_host_t* host) {
    return locked(host, nullptr, [](HostCalls& calls, Host&) {
      ++calls.gui_show_requests;
      return true;
    });
  }

  static bool CLAP_ABI gui_request_hide(const clap_host_t* host) {
    return locked(host, nullptr, [](HostCalls& calls, Host&) {
      ++calls.gui_hide_requests;
      return true;
    });
  }

  static void CLAP_ABI gui_closed(const clap_host_t* host, bool was_destroyed) {
    locked(host, nullptr,
           [&](HostCalls& calls, Host&) { calls.gui_closed.push_back(was_destroyed); });
  }

  static bool CLAP_ABI register_timer(const clap_host_t* host, uint32_t period_ms,
                                      clap_id* timer_id) {
    return locked(host, "timer_support.register_timer", [&](HostCalls& calls, Host& h) {
      // A null out-pointer consumes no id and records nothing. Ids start at 1 and only grow;
      // clear_calls leaves the counter alone, so one host never hands out the same id twice.
      if (!timer_id) return false;
      *timer_id = h.next_timer_id_++;
      calls.timers.push_back(Timer{*timer_id, period_ms});
      return true;
    });
  }

  static bool CLAP_ABI unregister_timer(const clap_host_t* host, clap_id timer_id) {
    return locked(host, "timer_support.unregister_timer", [&](HostCalls& calls, Host&) {
      // False when no timer has that id, including one already unregistered.
      return std::erase_if(calls.timers, [&](const Timer& t) { return t.id == timer_id; }) > 0;
    });
  }

  static bool CLAP_ABI register_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    return locked(host, "posix_fd_support.register_fd", [&](HostCalls& calls, Host&) {
      // Negative and already-registered descriptors are refused, so fds holds each descriptor at
      // most once and modify_fd and unregister_fd act on that single entry.
      if (fd < 0 || find_fd(calls, fd)) return false;
      calls.fds.push_back(WatchedFd{fd, flags});
      return true;
    });
  }

  static bool CLAP_ABI modify_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
    return locked(host, "posix_fd_support.modify_fd", [&](HostCalls& calls, Host&) {
      WatchedFd* watched = find_fd(calls, fd);
      if (watched) watched->flags = flags;
      return watched != nullptr;
    });
  }

  static bool CLAP_ABI unregister_fd(const clap_host_t* host, int fd) {
    return locked(host, "posix_fd_support.unregister_fd", [&](HostCalls& calls, Host&) {
      return std::erase_if(calls.fds, [&](const WatchedFd& w) { return w.fd == fd; }) > 0;
    });
  }

  static WatchedFd* find_fd(HostCalls& calls, int fd) {
    auto found = std::find_if(calls.fds.begin(), calls.fds.end(),
                              [&](const WatchedFd& w) { return w.fd == fd; });
    // The pointer points into calls.fds and stays good only while the caller holds the lock and
    // the vector is unchanged.
    return found == calls.fds.end() ? nullptr : &*found;
  }

  // Static tables, so the pointers get_extension hands out stay valid for the whole program.
  static constexpr clap_host_log_t log_ext{log};
  static constexpr clap_host_thread_check_t thread_check_ext{is_main_thread, is_audio_thread};
  static constexpr clap_host_params_t params_ext{params_rescan, params_clear, params_request_flush};
  static constexpr clap_host_state_t state_ext{state_mark_dirty};
  static constexpr clap_host_latency_t latency_ext{latency_changed};
  static constexpr clap_host_gui_t gui_ext{gui_resize_hints_changed, gui_request_resize,
                                           gui_request_show, gui_request_hide, gui_closed};
  static constexpr clap_host_track_info_t track_info_ext{track_info_get};
  static constexpr clap_host_voice_info_t voice_info_ext{voice_info_changed};
  static constexpr clap_host_timer_support_t timer_support_ext{register_timer, unregister_timer};
  static constexpr clap_host_posix_fd_support_t posix_fd_support_ext{register_fd, modify_fd,
                                                                     unregister_fd};
};

// host_data is this, so the object must keep its address while a plug-in holds the pointer from
// clap().
Host::Host(HostOptions options)
    : host_{CLAP_VERSION_INIT,
            this,
            "Tolvanel test host",
            "Tolvanel",
            nullptr,
            "1.0",
            get_extension,
            request_restart,
            request_process,
            request_callback},
      options_(options),
      main_thread_(std::this_thread::get_id()),
      track_info_{} {
  track_info_.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL;
  // track_info_ was zeroed in the initialiser list, and copying at most size - 1 bytes leaves the
  // last byte 0, so the name always ends in a terminator.
  std::strncpy(track_info_.name, "Track 1", sizeof(track_info_.name) - 1);
  track_info_.audio_channel_count = 2;
  track_info_.audio_port_type = CLAP_PORT_STEREO;
}

void Host::set_track_info(const clap_track_info_t& info) {
  std::lock_guard guard(lock_);
  track_info_ = info;
}

void Host::set_resize_answer(std::function<bool(uint32_t, uint32_t)> answer) {
  std::lock_guard guard(lock_);
  resize_answer_ = std::move(answer);
}

HostCalls Host::calls() const {
  std::lock_guard guard(lock_);
  HostCalls calls = calls_;
  // The counters are loaded one by one, and their writers take no lock, so they may be a moment
  // newer or older than the rest of the snapshot.
  calls.restart_requests = restart_requests_.load();
  calls.process_requests = process_requests_.load();
  calls.callback_requests = callback_requests_.load();
  return calls;
}

void Host::clear_calls() {
  std::lock_guard guard(lock_);
  HostCalls cleared;
  // Timers and descriptors describe what is registered now rather than past calls, so they carry
  // over; pending_callbacks_ is left as it is too.
  cleared.timers = std::move(calls_.timers);
  cleared.fds = std::move(calls_.fds);
  calls_ = std::move(cleared);
  restart_requests_ = 0;
  process_requests_ = 0;
  callback_requests_ = 0;
}

const void* CLAP_ABI Host::get_extension(const clap_host_t* host, const char* id) {
  // A null id finds nothing; otherwise the id is compared as a string with each extension in turn,
  // and an extension switched off in the options answers null as if it were unknown.
  if (!id) return nullptr;
  const HostOptions& on = self(host).options_;
  const auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
  if (on.log && is(CLAP_EXT_LOG)) return &HostExtensions::log_ext;
  if (on.thread_check && is(CLAP_EXT_THREAD_CHECK)) return &HostExtensions::thread_check_ext;
  if (on.params && is(CLAP_EXT_PARAMS)) return &HostExtensions::params_ext;
  if (on.state && is(CLAP_EXT_STATE)) return &HostExtensions::state_ext;
  if (on.latency && is(CLAP_EXT_LATENCY)) return &HostExtensions::latency_ext;
  if (on.gui && is(CLAP_EXT_GUI)) return &HostExtensions::gui_ext;
  if (on.track_info && (is(CLAP_EXT_TRACK_INFO) || is(CLAP_EXT_TRACK_INFO_COMPAT)))
    return &HostExtensions::track_info_ext;
  if (on.voice_info && is(CLAP_EXT_VOICE_INFO)) return &HostExtensions::voice_info_ext;
  if (on.timer_support && is(CLAP_EXT_TIMER_SUPPORT)) return &HostExtensions::timer_support_ext;
  if (on.posix_fd_support && is(CLAP_EXT_POSIX_FD_SUPPORT))
    return &HostExtensions::posix_fd_support_ext;
  return nullptr;
}

// Lock-free counters, since the plug-in may ask from the audio thread.
void CLAP_ABI Host::request_restart(const clap_host_t* host) { ++self(host).restart_requests_; }

void CLAP_ABI Host::request_process(const clap_host_t* host) { ++self(host).process_requests_; }

void CLAP_ABI Host::request_callback(const clap_host_t* host) {
  Host& h = self(host);
  ++h.callback_requests_;
  // callback_requests_ counts every request for the record, while take_callback_request empties
  // pending_callbacks_, so several requests between two checks answer true once.
  ++h.pending_callbacks_;
}

}  // namespace tools::clap_host
