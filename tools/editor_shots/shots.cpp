/*
 * Shared pieces of the screenshot programs: a framed state document choosing model and zoom,
 * points given at 100% scaled into xdotool's "x y" form, an editor embedded in an X11 parent with
 * its size read back, and a PNG cut from captured pixels. Callers load the state, then open the
 * editor, and use the size it returns for screenshots and PNGs.
 */
#include "tools/editor_shots/shots.h"

#include <cairo.h>

#include <cmath>

#include <fmt/format.h>

#include "framework/clap/state_stream.h"

namespace tools::editor_shots {

std::vector<std::uint8_t> editor_state(const char* model, float zoom) {
  // Doubled braces are fmt's literal braces; "compact" at 1.25 gives
  // {"params":{"model":{"string":"compact"}},"fields":{"ui-zoom":"1.25"}}.
  const std::string document =
      fmt::format(R"({{"params":{{"model":{{"string":"{}"}}}},"fields":{{"ui-zoom":"{}"}}}})", model, zoom);
  return framework::clap::framed_state(document);
}

std::string window_point(int x, int y, float zoom) {
  // lround sends halves away from zero: (778, 574) at 1.25 is 972.5, 717.5, so "973 718".
  return fmt::format("{} {}", std::lround(float(x) * zoom), std::lround(float(y) * zoom));
}

std::string effect_row_point(int position, float zoom) {
  return window_point(kRowNameX, kFirstRowY + kRowPitch * position, zoom);
}

void open_editor(clap_host::Plugin& plugin, xcb_window_t parent, std::uint32_t& width, std::uint32_t& height) {
  const auto* gui = plugin.extension<clap_plugin_gui_t>();
  gui->create(plugin.clap(), CLAP_WINDOW_API_X11, false);
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent;
  gui->set_parent(plugin.clap(), &window);
  gui->get_size(plugin.clap(), &width, &height);
}

// Writes the part (x0, y0, w, h) of an image `width` wide, each pixel as a
// block of `magnify` x `magnify`, for a close look at small details.
bool write_png(const std::vector<std::uint32_t>& px, int width, int x0, int y0, int w, int h, int magnify,
               const std::string& path) {
  // Output pixel (x, y) reads source (x0 + x / magnify, y0 + y / magnify); at magnify 3, output
  // columns 0 to 2 all copy column x0.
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

}  // namespace tools::editor_shots
