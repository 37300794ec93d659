#include "toolkit/core/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace toolkit {
namespace {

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
    sink()(line);
  } else {
    std::string l(line);
    std::fprintf(stderr, "%s\n", l.c_str());
  }
}

}  // namespace toolkit
