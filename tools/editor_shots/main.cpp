// Screenshots of the whole editor window through the built plug-in: a private
// Xvfb, the .clap loaded in the test host, the window embedded in a parent of
// the host's, two chords playing so the keys light and the oscilloscope moves.
// One PNG per zoom, page and model; with xdotool on the path also the preset
// browser at 100% and 125%, opened from the preset bar, with no query, a
// query of few results and one of none:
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
#include "tools/clap_host/clap_host.h"

namespace {

using namespace tools::clap_host;
using tolvanel::test::HostDisplay;

constexpr const char* kPluginId = "com.quillmere.tolvanel";

// A state document with the model and the zoom, framed as the CLAP state is.
std::vector<std::uint8_t> state(const char* model, float zoom) {
  const std::string document =
      fmt::format(R"({{"params":{{"model":{{"string":"{}"}}}},"fields":{{"ui-zoom":"{}"}}}})", model, zoom);
  std::vector<std::uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(std::uint64_t(document.size()) >> (8 * i));
  bytes.insert(bytes.end(), document.begin(), document.end());
  return bytes;
}

// Writes the part (x0, y0, w, h) of an image `width` wide, each pixel as a
// block of `magnify` x `magnify`, for a close look at small details.
bool write_png(const std::vector<std::uint32_t>& px, int width, int x0, int y0, int w, int h, int magnify,
               const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * magnify, h * magnify);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h * magnify; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w * magnify; ++x) {
      row[x] = px[std::size_t(y0 + y / magnify) * std::size_t(width) + std::size_t(x0 + x / magnify)];
    }
  }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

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
        if (plugin == nullptr || !plugin->load_state(state(model, zoom))) {
          std::fprintf(stderr, "no plug-in: %s\n", error.c_str());
          return 1;
        }
        plugin->activate(48000, 1, 512);
        plugin->start_processing();
        EventList in, none, events;
        for (const int note : {43, 60, 64, 67}) in.push(note_on(0, std::int16_t(note)));
        setenv("SYNTH_PAGE", page, 1);
        const auto* gui = plugin->extension<clap_plugin_gui_t>();
        gui->create(plugin->clap(), CLAP_WINDOW_API_X11, false);
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        gui->set_parent(plugin->clap(), &window);
        std::uint32_t w = 0, h = 0;
        gui->get_size(plugin->clap(), &w, &h);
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
        if (plugin == nullptr || !plugin->load_state(state("continental", zoom))) return 1;
        plugin->activate(48000, 1, 512);
        plugin->start_processing();
        unsetenv("SYNTH_PAGE");
        const auto* gui = plugin->extension<clap_plugin_gui_t>();
        gui->create(plugin->clap(), CLAP_WINDOW_API_X11, false);
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        gui->set_parent(plugin->clap(), &window);
        std::uint32_t w = 0, h = 0;
        gui->get_size(plugin->clap(), &w, &h);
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
  std::printf("%d screenshots in %s\n", written, out.c_str());
  return written == expected ? 0 : 1;
}
