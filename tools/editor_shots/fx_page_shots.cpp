// The effects page's screenshots: one instance per zoom on the effects page,
// a chord playing, and the pointer moved by xdotool over the places the page
// puts its rows and chips at 100% (scaled for 125%).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "tools/editor_shots/shots.h"

namespace tools::editor_shots {
namespace {

using namespace clap_host;
using namespace std::chrono_literals;

constexpr const char* kPluginId = "com.quillmere.tolvanel";

// At 100%: the Mod wheel chip and the Filter panel's Cutoff knob.
constexpr int kModWheelChip[2] = {59, 73};
constexpr int kFilterCutoff[2] = {778, 574};

}  // namespace

int fx_page_shots(const std::shared_ptr<Library>& library, tolvanel::test::HostDisplay& display, xcb_window_t parent,
                  const std::string& x_display, const std::filesystem::path& out, int& expected) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) return 0;
  const auto xdotool = [&](const std::string& args) {
    return std::system(("DISPLAY=" + x_display + " xdotool " + args + " >/dev/null 2>&1").c_str());
  };
  int written = 0;
  for (const float zoom : {1.0f, 1.25f}) {
    const auto at = [zoom](int x, int y) { return window_point(x, y, zoom); };
    const auto row = [zoom](int position) { return effect_row_point(position, zoom); };
    Host host;
    std::string error;
    auto plugin = Plugin::create(library, host, kPluginId, &error);
    if (plugin == nullptr || !plugin->load_state(editor_state("continental", zoom))) {
      std::fprintf(stderr, "no plug-in: %s\n", error.c_str());
      return written;
    }
    plugin->activate(48000, 1, 512);
    plugin->start_processing();
    setenv("SYNTH_PAGE", "1", 1);
    const auto* gui = plugin->extension<clap_plugin_gui_t>();
    std::uint32_t w = 0, h = 0;
    open_editor(*plugin, parent, w, h);
    unsetenv("SYNTH_PAGE");

    EventList chord, none, events;
    for (const int note : {48, 60, 64, 67}) chord.push(note_on(0, std::int16_t(note)));
    plugin->process(512, chord, events);
    // A quarter of a second of audio, paced so the window refreshes between blocks.
    const auto play = [&] {
      for (int i = 0; i < 24; ++i) {
        plugin->process(512, none, events);
        std::this_thread::sleep_for(8ms);
      }
      std::this_thread::sleep_for(100ms);
    };
    const auto shoot = [&](const std::string& what) {
      ++expected;
      const auto kids = display.children(parent);
      const std::vector<std::uint32_t> px =
          kids.size() == 1 ? display.screenshot(kids[0], int(w), int(h)) : std::vector<std::uint32_t>{};
      const std::string name = fmt::format("fx-zoom{:03d}-{}.png", int(std::lround(zoom * 100)), what);
      if (px.size() == std::size_t(w) * h && write_png(px, int(w), 0, 0, int(w), int(h), 1, (out / name).string())) {
        ++written;
      } else {
        std::fprintf(stderr, "no picture of %s\n", name.c_str());
      }
    };

    for (int p = 0; p < 8; ++p) {
      xdotool("mousemove " + row(p) + " click 1 mousemove " + at(5, 690));  // off the page, over the keyboard's edge
      play();
      shoot(kEffectRows[p]);
    }
    // The Reverb row held over the third row.
    xdotool("mousemove " + row(7) + " mousedown 1");
    for (int step = 1; step <= 10; ++step) {
      xdotool("mousemove " + at(kRowNameX + step, kFirstRowY + kRowPitch * 7 - step * kRowPitch * 5 / 10));
    }
    play();
    shoot("row-drag");
    xdotool("mousemove " + at(5, 690) + " mouseup 1");
    play();
    // The Mod wheel chip held over the Filter's Cutoff knob.
    xdotool("mousemove " + row(0) + " click 1");
    play();
    xdotool("mousemove " + at(kModWheelChip[0], kModWheelChip[1]) + " mousedown 1");
    for (int step = 1; step <= 10; ++step) {
      xdotool("mousemove " + at(kModWheelChip[0] + (kFilterCutoff[0] - kModWheelChip[0]) * step / 10,
                                kModWheelChip[1] + (kFilterCutoff[1] - kModWheelChip[1]) * step / 10));
    }
    play();
    shoot("source-drag");
    xdotool("mousemove " + at(5, 690) + " mouseup 1");

    gui->destroy(plugin->clap());
    plugin->stop_processing();
  }
  return written;
}

}  // namespace tools::editor_shots
