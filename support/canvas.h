/*
 * Wraps a Cairo ARGB32 image surface so tests can render a display list and probe device pixels.
 * Canvas owns the surface and destroys it, so copying is deleted. paint renders through the
 * backend at the given scale and flushes the surface; at and dark_pixels then read the pixel
 * memory directly.
 */
#pragma once
// An image surface the Cairo back end draws a display list into, for tests
// that probe a few pixels that mean something.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

#include "support/toolkit.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/display_list.h"

namespace tolvanel::test {

struct Rgb {
  int r, g, b;
};
inline constexpr Rgb WHITE_PIXEL{255, 255, 255};

inline bool near(Rgb a, Rgb b, int tol = 8) {
  // Each channel may differ by up to tol on its own; no combined distance is used.
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
// Perceived brightness 0..255.
inline int luma(Rgb p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }

class Canvas {
 public:
  // `scale` device pixels per logical pixel; probes address device pixels.
  Canvas(int w, int h, float scale = 1)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
        scale_(scale),
        backend_(toolkit::testing::fonts()) {}
  // Destroying the surface frees the pixel memory that at and dark_pixels read.
  ~Canvas() { cairo_surface_destroy(surface_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void paint(const toolkit::render::DisplayList& list, toolkit::Color clear = toolkit::Color::WHITE) {
    cairo_t* cr = cairo_create(surface_);
    backend_.render(list, cr, scale_, clear);
    cairo_destroy(cr);
    // The flush finishes Cairo's drawing before the raw pixel data is read.
    cairo_surface_flush(surface_);
  }
  Rgb at(int x, int y) const {
    auto* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    // Reads one native 32-bit ARGB word at the row stride: red is bits 16-23, green 8-15, blue
    // 0-7, and alpha is ignored.
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  }
  int dark_pixels(toolkit::Rectangle r) const {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y)
      for (int x = int(r.x); x < int(r.right()); ++x)
        if (at(x, y).r < 128) ++n;
    return n;
  }
  toolkit::render::CairoBackend& backend() { return backend_; }
  cairo_surface_t* surface() { return surface_; }

 private:
  cairo_surface_t* surface_;
  float scale_;
  toolkit::render::CairoBackend backend_;
};

}  // namespace tolvanel::test
