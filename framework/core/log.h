#pragma once
// Logging for the main and editor threads. The log goes to standard error, or is
// appended to the file named by TOLVANEL_LOG. TOLVANEL_LOG_LEVEL (error, warn,
// info, debug, trace) sets the most detailed level written. Never call this from
// the audio thread: formatting allocates and writing takes a lock.

#include <functional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace framework {

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// Reads the environment once per process; later calls do nothing.
void log_init();

bool log_enabled(LogLevel level);
void log_message(LogLevel level, std::string_view target, std::string_view message);

template <typename... Args>
void log(LogLevel level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (!log_enabled(level)) return;
  log_message(level, target, fmt::format(format, std::forward<Args>(args)...));
}

// Tests capture the log through a sink; the sink sees every line whatever the level.
using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;
void set_log_sink(LogSink sink);

}  // namespace framework
