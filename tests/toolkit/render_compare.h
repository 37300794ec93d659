#pragma once
// Drawing one display list through the Cairo and the OpenGL ES back ends and
// comparing the images pixel by pixel: the worst pixels, how many lie over a
// tolerance, the text's pixels apart. With TOLVANEL_RENDER_COMPARE_DIR set the
// images and a map of their differences are written there.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/toolkit.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/gles/offscreen.h"

namespace toolkit::render::side_by_side {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, top row first
  int channel(int x, int y, int c) const { return int((pixels[size_t(y * width + x)] >> (c * 8)) & 0xFF); }
};

inline Image draw_cairo(const DisplayList& list, int w, int h, float scale, Color clear) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  CairoBackend backend(testing::fonts());
  backend.render(list, cr, scale, clear);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  Image img{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    std::memcpy(&img.pixels[size_t(y * w)], cairo_image_surface_get_data(s) + y * stride, size_t(w) * 4);
  cairo_surface_destroy(s);
  return img;
}

// One context for the whole run per glyph placement (whole or quarter pixels).
inline gles::Offscreen& gpu(bool subpixel_glyphs) {
  static std::unique_ptr<gles::Offscreen> whole, quarter;
  auto& slot = subpixel_glyphs ? quarter : whole;
  if (!slot) {
    std::string why;
    slot = gles::Offscreen::create(testing::fonts(), why, {}, {subpixel_glyphs});
    if (!slot) ADD_FAILURE() << "no OpenGL ES context (the Mesa packages of scripts/setup-deps.sh): " << why;
  }
  return *slot;
}

inline Image draw_gles(const DisplayList& list, int w, int h, float scale, Color clear, bool subpixel_glyphs) {
  gles::Offscreen& o = gpu(subpixel_glyphs);
  EXPECT_TRUE(o.render(list, w, h, scale, clear)) << o.backend().error();
  return {w, h, o.pixels()};
}

// The text items' boxes in device pixels, grown by a pixel: where glyphs may
// land a fraction of a pixel apart.
inline std::vector<uint8_t> text_mask(const DisplayList& list, int w, int h, float scale) {
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  Vector t;
  std::vector<Vector> stack;
  for (const Command& c : list.commands) {
    if (auto* p = std::get_if<cmd::PushTranslation>(&c)) {
      stack.push_back(t);
      t = t + p->offset;
    } else if (std::holds_alternative<cmd::PopTranslation>(c)) {
      t = stack.back();
      stack.pop_back();
    } else if (auto* tx = std::get_if<cmd::Text>(&c)) {
      Size s = testing::fonts().measure({tx->text.content, tx->text.font, tx->text.size, tx->text.line_height});
      const float left = tx->text.align_x == HAlign::Left     ? tx->position.x
                         : tx->text.align_x == HAlign::Center ? tx->position.x - s.width / 2
                                                              : tx->position.x - s.width;
      const float top = tx->text.align_y == VAlign::Top      ? tx->position.y
                        : tx->text.align_y == VAlign::Center ? tx->position.y - s.height / 2
                                                             : tx->position.y - s.height;
      const int x0 = std::max(0, int(std::floor((left + t.x) * scale)) - 2);
      const int y0 = std::max(0, int(std::floor((top + t.y - tx->text.size * 0.3f) * scale)) - 2);
      const int x1 = std::min(w, int(std::ceil((left + s.width + t.x) * scale)) + 2);
      const int y1 = std::min(h, int(std::ceil((top + s.height + t.y + tx->text.size * 0.3f) * scale)) + 2);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) mask[size_t(y * w + x)] = 1;
    }
  }
  return mask;
}

struct Worst {
  int x, y, difference;
  uint32_t cairo, gles;
};

struct Comparison {
  int worst = 0;
  size_t over = 0;     // pixels differing by more than the tolerance for most pixels
  size_t counted = 0;  // pixels compared
  double mean = 0;
  std::vector<Worst> worst_pixels;

  std::string report() const {
    std::ostringstream s;
    s << "worst difference " << worst << " of 255, mean " << mean << ", " << over << " of " << counted
      << " pixels over the tolerance; worst pixels:";
    for (const Worst& w : worst_pixels) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " (%d,%d) cairo %08x gles %08x d=%d;", w.x, w.y, w.cairo, w.gles, w.difference);
      s << buf;
    }
    return s.str();
  }
};

// Per pixel the largest difference of a channel. With `blur` both images are
// first averaged over the pixels up to that far across, which forgives glyphs
// placed a fraction of a pixel apart but not a missing or misplaced one.
inline Comparison compare(const Image& a, const Image& b, const std::vector<uint8_t>* mask, bool in_mask, int tolerance,
                   int blur = 0) {
  Comparison out;
  std::vector<Worst> all;
  double sum = 0;
  auto value = [&](const Image& img, int x, int y, int c) {
    if (!blur) return double(img.channel(x, y, c));
    double v = 0;
    for (int dx = -blur; dx <= blur; ++dx) v += img.channel(std::clamp(x + dx, 0, img.width - 1), y, c);
    return v / (2 * blur + 1);
  };
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (mask && bool((*mask)[size_t(y * a.width + x)]) != in_mask) continue;
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, int(std::lround(std::fabs(value(a, x, y, c) - value(b, x, y, c)))));
      ++out.counted;
      sum += d;
      if (d > tolerance) ++out.over;
      if (d > 0) all.push_back({x, y, d, a.pixels[size_t(y * a.width + x)], b.pixels[size_t(y * b.width + x)]});
      out.worst = std::max(out.worst, d);
    }
  }
  out.mean = out.counted ? sum / double(out.counted) : 0;
  std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(std::min<size_t>(5, all.size())), all.end(),
                    [](const Worst& p, const Worst& q) { return p.difference > q.difference; });
  all.resize(std::min<size_t>(5, all.size()));
  out.worst_pixels = all;
  return out;
}

inline void write_images(const std::string& name, const Image& cairo, const Image& gles) {
  const char* dir = std::getenv("TOLVANEL_RENDER_COMPARE_DIR");
  if (!dir || !*dir) return;
  auto save = [&](const Image& img, const std::string& file) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(img.pixels.data())), CAIRO_FORMAT_ARGB32, img.width,
        img.height, img.width * 4);
    cairo_surface_write_to_png(s, (std::string(dir) + "/" + name + "-" + file + ".png").c_str());
    cairo_surface_destroy(s);
  };
  save(cairo, "cairo");
  save(gles, "gles");
  Image diff{cairo.width, cairo.height, std::vector<uint32_t>(cairo.pixels.size())};
  for (int y = 0; y < cairo.height; ++y)
    for (int x = 0; x < cairo.width; ++x) {
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(cairo.channel(x, y, c) - gles.channel(x, y, c)));
      diff.pixels[size_t(y * cairo.width + x)] = d == 0    ? 0xFF000000
                                                 : d <= 2  ? 0xFF004000
                                                 : d <= 8  ? 0xFF00C000
                                                 : d <= 32 ? 0xFFC0C000
                                                           : 0xFFFF0000;
    }
  save(diff, "diff");
}

// The ink of the masked pixels: how far they lie from the background, summed.
inline double ink(const Image& img, const std::vector<uint8_t>& mask, uint32_t background) {
  double sum = 0;
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    if (!mask[i]) continue;
    for (int c = 0; c < 3; ++c) sum += std::abs(int((img.pixels[i] >> (c * 8)) & 0xFF) - int((background >> (c * 8)) & 0xFF));
  }
  return sum;
}

}  // namespace toolkit::render::side_by_side
