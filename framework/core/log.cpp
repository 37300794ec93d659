/*
 * Keeps one process-wide log state: the output descriptor and the level limit, both read once from
 * the environment, and an optional sink. Each message reaches the sink first, under the mutex. It
 * is then written with a local timestamp only if its level is within the limit.
 */
#include "framework/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace framework {
namespace {

// fd starts as standard error and changes only when the TOLVANEL_LOG file opens. max_level and
// has_sink are atomics so log_enabled can read them without taking the mutex.
struct LogState {
  std::once_flag init_once;
  std::mutex mutex;
  int fd = STDERR_FILENO;
  std::atomic<int> max_level{static_cast<int>(LogLevel::Info)};
  LogSink sink;
  std::atomic<bool> has_sink{false};
};

LogState& state() {
  static LogState s;
  return s;
}

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
  }
  return "?";
}

int parse_level(const char* text, int fallback) {
  if (text == nullptr) return fallback;
  const std::string_view t(text);
  if (t == "error") return int(LogLevel::Error);
  if (t == "warn") return int(LogLevel::Warn);
  if (t == "info") return int(LogLevel::Info);
  if (t == "debug") return int(LogLevel::Debug);
  if (t == "trace") return int(LogLevel::Trace);
  // Matching is exact and case-sensitive, so "INFO" or an empty value keeps the fallback.
  return fallback;
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A failed or zero-byte write drops the rest of the line instead of retrying.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void log_init() {
  LogState& s = state();
  std::call_once(s.init_once, [&s] {
#ifdef NDEBUG
    const int fallback = int(LogLevel::Info);
#else
    const int fallback = int(LogLevel::Debug);
#endif
    s.max_level.store(parse_level(std::getenv("TOLVANEL_LOG_LEVEL"), fallback));
    if (const char* path = std::getenv("TOLVANEL_LOG"); path != nullptr && *path != '\0') {
      const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) s.fd = fd;
    }
  });
}

bool log_enabled(LogLevel level) {
  LogState& s = state();
  // An installed sink enables every level, so tests see messages that would never be written out.
  return static_cast<int>(level) <= s.max_level.load(std::memory_order_relaxed) || s.has_sink.load(std::memory_order_relaxed);
}

void log_message(LogLevel level, std::string_view target, std::string_view message) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sink) s.sink(level, target, message);
  if (static_cast<int>(level) > s.max_level.load(std::memory_order_relaxed)) return;

  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the second: 12345 ms since the epoch gives 345, printed as .345.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  write_all(s.fd, fmt::format("[{}.{:03}] {:<5} {}: {}\n", stamp, millis, level_name(level), target, message));
}

void set_log_sink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.has_sink.store(sink != nullptr);
  s.sink = std::move(sink);
}

}  // namespace framework
