/*
 * Sends log lines to an optional sink, or to standard error, under one mutex; log_once filters out
 * repeats through a process-wide set before handing a line to log_line.
 */
#include "toolkit/core/log.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace toolkit {
namespace {

// Function-local statics, built on first use.
std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

}  // namespace

void set_log_sink(std::function<void(std::string_view)> s) {
  std::lock_guard lock(sink_mutex());
  sink() = std::move(s);
}

void log_line(std::string_view line) {
  std::lock_guard lock(sink_mutex());
  if (sink()) {
    // The sink runs while the lock is held, so its calls never overlap.
    sink()(line);
  } else {
    std::string l(line);
    std::fprintf(stderr, "toolkit: %s\n", l.c_str());
  }
}

void log_once(std::string_view line) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> said;
  {
    std::lock_guard lock(mutex);
    // A line already in the set stops here; the lock is released before log_line takes its own
    // lock.
    if (!said.emplace(line).second) return;
  }
  log_line(line);
}

}  // namespace toolkit
