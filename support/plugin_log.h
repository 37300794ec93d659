#pragma once
// For tests that load the built plug-in: its log in a file of this process,
// and the host's numeric id of a parameter, computed here independently of
// the framework (a 31-multiplier hash of the id, top bit cleared).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tolvanel::test {

// The library reads TOLVANEL_LOG once, when a host first initialises it: call
// this before loading it. `name` counts on the first call only.
inline const std::string& plugin_log_path(std::string_view name = "plugin") {
  static const std::string path = [name] {
    std::string p = ::testing::TempDir() + "tolvanel-" + std::string(name) + "-" + std::to_string(getpid()) + ".log";
    std::remove(p.c_str());
    setenv("TOLVANEL_LOG", p.c_str(), 1);
    setenv("TOLVANEL_LOG_LEVEL", "debug", 1);
    return p;
  }();
  return path;
}

inline std::string read_plugin_log() {
  std::ifstream file(plugin_log_path());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

constexpr std::uint32_t host_id(std::string_view id) {
  std::uint32_t h = 0;
  for (const char c : id) h = h * 31u + static_cast<std::uint8_t>(c);
  return h & 0x7FFFFFFFu;
}

}  // namespace tolvanel::test
