#include "tools/editor_shots/shots.h"

#include <cairo.h>

namespace tools::editor_shots {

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


}  // namespace tools::editor_shots
