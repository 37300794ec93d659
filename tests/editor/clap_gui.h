#pragma once
// The built plug-in's editor as a CLAP host opens it: its gui extension, and
// the window created and embedded in a parent of the test's own.

#include <stdexcept>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <string_view>

#include "editor/window_fixture.h"
#include "support/plugin_log.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {

// The built Tolvanel.clap, its log going to a file named after `log_name`.
inline std::shared_ptr<Library> open_tolvanel(std::string_view log_name) {
  tolvanel::test::plugin_log_path(log_name);
  std::string error;
  auto library = Library::open(TOLVANEL_BUNDLE_DIR "/Tolvanel.clap", &error);
  EXPECT_TRUE(library) << error;
  return library;
}

// An X server of its own, the built Tolvanel.clap (its log going to a file
// named after `log_name`) and a host to make plug-ins of it in.
class TolvanelEditorTest : public tolvanel::test::XServerTest {
 protected:
  explicit TolvanelEditorTest(std::string_view log_name) : library(open_tolvanel(log_name)) {}
  std::unique_ptr<Plugin> make() {
    auto plugin = Plugin::create(library, host, "com.quillmere.tolvanel");
    EXPECT_NE(plugin, nullptr);
    return plugin;
  }

  std::shared_ptr<Library> library;
  Host host;
};

// A Tolvanel from `library`, active at `rate` in blocks of up to 512 frames and
// processing; none when any step fails.
inline std::unique_ptr<Plugin> playing_tolvanel(const std::shared_ptr<Library>& library, Host& host, double rate) {
  auto plugin = Plugin::create(library, host, "com.quillmere.tolvanel");
  if (plugin == nullptr || !plugin->activate(rate, 1, 512) || !plugin->start_processing()) return nullptr;
  return plugin;
}

inline const clap_plugin_gui_t& gui_of(Plugin& plugin) {
  const auto* gui = plugin.extension<clap_plugin_gui_t>();
  if (gui == nullptr) throw std::runtime_error("no gui extension");
  return *gui;
}

inline bool open_in(Plugin& plugin, xcb_window_t parent) {
  const clap_plugin_gui_t& gui = gui_of(plugin);
  if (!gui.create(plugin.clap(), CLAP_WINDOW_API_X11, false)) return false;
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent;
  return gui.set_parent(plugin.clap(), &window);
}

}  // namespace tools::clap_host
