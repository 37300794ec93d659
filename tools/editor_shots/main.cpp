// Screenshots of the whole editor window through the built plug-in: a private
// Xvfb, the .clap loaded in the test host, the window embedded in a parent of
// the host's, two chords playing so the keys light and the oscilloscope moves.
// One PNG per zoom, page and model; with xdotool on the path also the preset
// browser at 100% and 125%, opened from the preset bar, with no query, a
// query of few results and one of none; and the effects page at 100% and
// 125% with each effect selected, during a row drag and with a source chip
// dragged over a knob:
//
//   tolvanel-editor-shots <Tolvanel.clap> [output directory]   (default: ./editor-shots)

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "support/xvfb.h"
#include "tools/editor_shots/shots.h"
#include "tools/clap_host/clap_host.h"

namespace {

using namespace tools::clap_host;
using tools::editor_shots::editor_state;
using tools::editor_shots::fx_page_shots;
using tools::editor_shots::open_editor;
using tools::editor_shots::write_png;
using tolvanel::test::HostDisplay;

constexpr const char* kPluginId = "com.quillmere.tolvanel";

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <Tolvanel.clap> [output directory]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argc > 2 ? argv[2] : "editor-shots";
  std::filesystem::create_directories(out);
  std::unique_ptr<tolvanel::test::Xvfb> server(tolvanel::test::start_xvfb());
  if (server == nullptr) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::string error;
  auto library = Library::open(argv[1], &error);
  if (!library) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  HostDisplay display(server->display());
  const xcb_window_t parent = display.make_parent(0, 0, 1400, 900);
  int written = 0;
  for (const float zoom : {0.5f, 0.75f, 0.9f, 1.0f, 1.25f}) {
    for (const char* page : {"0", "1"}) {
      for (const char* model : {"continental", "compact"}) {
        Host host;
        auto plugin = Plugin::create(library, host, kPluginId, &error);
        if (plugin == nullptr || !plugin->load_state(editor_state(model, zoom))) {
          std::fprintf(stderr, "no plug-in: %s\n", error.c_str());
          return 1;
        }
        plugin->activate(48000, 1, 512);
        plugin->start_processing();
        EventList in, none, events;
        for (const int note : {43, 60, 64, 67}) in.push(note_on(0, std::int16_t(note)));
        setenv("SYNTH_PAGE", page, 1);
        const auto* gui = plugin->extension<clap_plugin_gui_t>();
        std::uint32_t w = 0, h = 0;
        open_editor(*plugin, parent, w, h);
        plugin->process(512, in, events);
        // Half a second of audio, paced so the window refreshes between blocks.
        for (int i = 0; i < 48; ++i) {
          plugin->process(512, none, events);
          std::this_thread::sleep_for(8ms);
        }
        std::this_thread::sleep_for(150ms);
        const auto kids = display.children(parent);
        const std::vector<std::uint32_t> px =
            kids.size() == 1 ? display.screenshot(kids[0], int(w), int(h)) : std::vector<std::uint32_t>{};
        const std::string name =
            fmt::format("editor-zoom{:03d}-{}-{}.png", int(std::lround(zoom * 100)), page[0] == '0' ? "organ" : "fx",
                        model);
        if (px.size() == std::size_t(w) * h && write_png(px, int(w), 0, 0, int(w), int(h), 1, (out / name).string())) {
          ++written;
          // The right end of the header, three times as large.
          const int hx = int(w) * 62 / 100, hh = int(h) * 8 / 100;
          write_png(px, int(w), hx, 0, int(w) - hx, hh, 3, (out / ("header-" + name)).string());
        } else {
          std::fprintf(stderr, "no picture of %s\n", name.c_str());
        }
        gui->destroy(plugin->clap());
        plugin->stop_processing();
      }
    }
  }
  int expected = 20;
  if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
    // The preset bar's name button, centred 26 px down the header, from x 491 at 100%.
    const auto xdotool = [&](const std::string& args) {
      return std::system(("DISPLAY=" + server->display() + " xdotool " + args + " >/dev/null 2>&1").c_str());
    };
    for (const float zoom : {1.0f, 1.25f}) {
      for (const char* query : {"", "reed", "zzz"}) {
        ++expected;
        Host host;
        auto plugin = Plugin::create(library, host, kPluginId, &error);
        if (plugin == nullptr || !plugin->load_state(editor_state("continental", zoom))) return 1;
        plugin->activate(48000, 1, 512);
        plugin->start_processing();
        unsetenv("SYNTH_PAGE");
        const auto* gui = plugin->extension<clap_plugin_gui_t>();
        std::uint32_t w = 0, h = 0;
        open_editor(*plugin, parent, w, h);
        std::this_thread::sleep_for(300ms);
        xdotool(fmt::format("mousemove {} {} click 1", std::lround(540 * zoom), std::lround(26 * zoom)));
        std::this_thread::sleep_for(200ms);
        if (*query != '\0') xdotool(fmt::format("type --delay 20 {}", query));
        xdotool("mousemove 0 0");  // no hovered row
        std::this_thread::sleep_for(300ms);
        const auto kids = display.children(parent);
        const std::vector<std::uint32_t> px =
            kids.size() == 1 ? display.screenshot(kids[0], int(w), int(h)) : std::vector<std::uint32_t>{};
        const std::string name = fmt::format("editor-zoom{:03d}-browser-{}.png", int(std::lround(zoom * 100)),
                                             *query == '\0' ? "all" : query);
        if (px.size() == std::size_t(w) * h && write_png(px, int(w), 0, 0, int(w), int(h), 1, (out / name).string())) {
          ++written;
        } else {
          std::fprintf(stderr, "no picture of %s\n", name.c_str());
        }
        gui->destroy(plugin->clap());
        plugin->stop_processing();
      }
    }
  }
  written += fx_page_shots(library, display, parent, server->display(), out, expected);
  std::printf("%d screenshots in %s\n", written, out.c_str());
  return written == expected ? 0 : 1;
}
