// The OpenGL ES back end against the Cairo one: the same display lists drawn
// offscreen by both (Mesa's software rasteriser here) and compared pixel by
// pixel. Each comparison reports its worst pixels; with
// TOLVANEL_RENDER_COMPARE_DIR set it also writes both images and a map of
// the differences there.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render_views.h"
#include "support.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/gles/offscreen.h"

namespace toolkit::render {
namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, top row first
  int channel(int x, int y, int c) const { return int((pixels[size_t(y * width + x)] >> (c * 8)) & 0xFF); }
};

Image draw_cairo(const DisplayList& list, int w, int h, float scale, Color clear) {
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
gles::Offscreen& gpu(bool subpixel_glyphs) {
  static std::unique_ptr<gles::Offscreen> whole, quarter;
  auto& slot = subpixel_glyphs ? quarter : whole;
  if (!slot) {
    std::string why;
    slot = gles::Offscreen::create(testing::fonts(), why, {}, {subpixel_glyphs});
    if (!slot) ADD_FAILURE() << "no OpenGL ES context (the Mesa packages of scripts/setup-deps.sh): " << why;
  }
  return *slot;
}

Image draw_gles(const DisplayList& list, int w, int h, float scale, Color clear, bool subpixel_glyphs) {
  gles::Offscreen& o = gpu(subpixel_glyphs);
  EXPECT_TRUE(o.render(list, w, h, scale, clear)) << o.backend().error();
  return {w, h, o.pixels()};
}

// The text items' boxes in device pixels, grown by a pixel: where glyphs may
// land a fraction of a pixel apart.
std::vector<uint8_t> text_mask(const DisplayList& list, int w, int h, float scale) {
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
Comparison compare(const Image& a, const Image& b, const std::vector<uint8_t>* mask, bool in_mask, int tolerance,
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

void write_images(const std::string& name, const Image& cairo, const Image& gles) {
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

// The tolerances. Away from text all but a few pixels lie within
// EDGE_TOLERANCE of Cairo's: the two back ends cover curved and slanted
// edges by different means (Cairo flattens curves to 0.1 px, the GPU
// computes them or flattens finer), so edge pixels differ by a few steps,
// interiors by rounding. The worst pixel of a view stays within its own
// bound: the widgets and the busy view within WORST, the sheet of primitives
// within SHEET_WORST, for it holds the two shapes that anti-alias apart most,
// a star's sharp points and a translucent line crossing itself. Text drawn
// on quarter pixels matches Cairo's glyph for glyph, for both put each pen on
// the nearest quarter of a pixel; text on whole pixels is compared averaged
// across five pixels, and by the ink it lays down.
constexpr int EDGE_TOLERANCE = 8;
constexpr double MOST = 0.995;  // the share of pixels within EDGE_TOLERANCE
constexpr int WORST = 48;
constexpr int SHEET_WORST = 112;
constexpr int TEXT_BLURRED_TOLERANCE = 64;
constexpr double TEXT_INK_TOLERANCE = 0.03;

struct Case {
  const char* name;
  std::function<DisplayList()> list;
  int width, height;
  float scale;
  int worst;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (float scale : {1.0f, 1.25f, 2.0f}) {
    out.push_back({"primitives", [] { return testing::primitives_sheet(); }, int(640 * scale), int(480 * scale), scale,
                   SHEET_WORST});
    if (scale == 2.0f) continue;
    out.push_back({"widgets", [] { return testing::widgets_page(false); }, int(480 * scale), int(320 * scale), scale, WORST});
    out.push_back({"widgets-menu", [] { return testing::widgets_page(true); }, int(480 * scale), int(320 * scale), scale,
                   WORST});
    out.push_back({"busy", [] { return testing::busy_view(false); }, int(1100 * scale), int(700 * scale), scale, WORST});
  }
  out.push_back({"busy-unique", [] { return testing::busy_view(true); }, 1100, 700, 1, WORST});
  return out;
}

// The ink of the masked pixels: how far they lie from the background, summed.
double ink(const Image& img, const std::vector<uint8_t>& mask, uint32_t background) {
  double sum = 0;
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    if (!mask[i]) continue;
    for (int c = 0; c < 3; ++c) sum += std::abs(int((img.pixels[i] >> (c * 8)) & 0xFF) - int((background >> (c * 8)) & 0xFF));
  }
  return sum;
}

TEST(GlesBackend, DrawsTheViewsAsCairoDoes) {
  const Color clear = Color::from_hex(0x08090A);
  for (const Case& c : cases()) {
    const std::string name = std::string(c.name) + "@" + std::to_string(int(c.scale * 100));
    SCOPED_TRACE(name);
    const DisplayList list = c.list();
    const Image cairo = draw_cairo(list, c.width, c.height, c.scale, clear);
    const Image quarter = draw_gles(list, c.width, c.height, c.scale, clear, true);
    write_images(name, cairo, quarter);
    const std::vector<uint8_t> mask = text_mask(list, c.width, c.height, c.scale);
    const Comparison all = compare(cairo, quarter, nullptr, false, EDGE_TOLERANCE);
    EXPECT_GE(double(all.counted - all.over), MOST * double(all.counted)) << all.report();
    const Comparison shapes = compare(cairo, quarter, &mask, false, EDGE_TOLERANCE);
    EXPECT_LE(shapes.worst, c.worst) << shapes.report();
    const Comparison letters = compare(cairo, quarter, &mask, true, EDGE_TOLERANCE);
    std::printf("[ %s ] away from text: %s\n", name.c_str(), shapes.report().c_str());
    std::printf("[ %s ] text on quarter pixels: %s\n", name.c_str(), letters.report().c_str());

    // Glyphs on whole pixels: the same away from text, close within it.
    const Image whole = draw_gles(list, c.width, c.height, c.scale, clear, false);
    write_images(name + "-whole", cairo, whole);
    const Comparison outside = compare(cairo, whole, &mask, false, EDGE_TOLERANCE);
    EXPECT_LE(outside.worst, c.worst) << outside.report();
    const Comparison text = compare(cairo, whole, &mask, true, TEXT_BLURRED_TOLERANCE, 2);
    EXPECT_LE(text.worst, TEXT_BLURRED_TOLERANCE) << text.report();
    const double cairo_ink = ink(cairo, mask, cairo.pixels[0]), gles_ink = ink(whole, mask, cairo.pixels[0]);
    EXPECT_NEAR(gles_ink / cairo_ink, 1.0, TEXT_INK_TOLERANCE);
    std::printf("[ %s ] whole-pixel glyphs, text averaged: %s; ink %.4f of Cairo's\n", name.c_str(),
                text.report().c_str(), gles_ink / cairo_ink);
  }
}

// Glyphs land on quarter pixels: text moved by a quarter of a pixel draws
// differently, text moved by a whole pixel draws the same image shifted.
TEST(GlesBackend, GlyphsSitOnQuarterPixels) {
  auto line_at = [](float x) {
    DisplayList list;
    Renderer r(list);
    Text t;
    t.content = "llll";
    t.size = 13;
    r.fill_text(t, {x, 4}, Color::WHITE, {0, 0, 60, 24});
    return list;
  };
  const Image base = draw_gles(line_at(10), 60, 24, 1, Color::BLACK, true);
  const Image quarter = draw_gles(line_at(10.25f), 60, 24, 1, Color::BLACK, true);
  const Image whole = draw_gles(line_at(11), 60, 24, 1, Color::BLACK, true);
  int moved = 0, shifted_mismatch = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 1; x < 60; ++x) {
      moved += base.pixels[size_t(y * 60 + x)] != quarter.pixels[size_t(y * 60 + x)];
      shifted_mismatch += base.pixels[size_t(y * 60 + x - 1)] != whole.pixels[size_t(y * 60 + x)];
    }
  EXPECT_GT(moved, 10);
  EXPECT_EQ(shifted_mismatch, 0);
}

// Commands with values that are not finite are skipped, as the Cairo back
// end skips them, and the frame goes on.
TEST(GlesBackend, SkipsCommandsThatAreNotFinite) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  DisplayList list;
  Renderer r(list);
  r.fill_quad(Quad{{nan, 0, 10, 10}, {}, {}}, Color::BLACK);
  r.fill_quad(Quad{{0, 0, 10, 10}, {Color::BLACK, 1, Radius(nan)}, {Color::BLACK, {nan, 0}, 2}}, Color::BLACK);
  Gradient g = Gradient::vertical(Color::BLACK, Color::BLACK);
  g.angle = inf;
  r.fill_quad(Quad{{0, 0, 10, 10}, {}, {}}, g);
  Text t;
  t.content = "x";
  t.size = nan;
  r.fill_text(t, {0, 0}, Color::BLACK, {0, 0, 100, 100});
  geometry::Frame f(Size{10, 10});
  f.stroke(geometry::Path().move_to({0, 0}).line_to({inf, 5}), geometry::Stroke{}.with_width(3));
  f.stroke(geometry::Path().arc({nan, 5}, 3, 0, 2), geometry::Stroke{}.with_width(3));
  f.fill(geometry::Path().circle({nan, 5}, 3), Color::BLACK);
  r.draw_geometry(f.into_geometry());
  r.with_translation({nan, 0}, [&] { r.with_layer({0, 0, nan, 10}, [] {}); });
  r.fill_quad(Quad{{20, 20, 10, 10}, {}, {}}, Color{1, 0, 0, 1});
  const Image cairo = draw_cairo(list, 40, 40, 1, Color::WHITE);
  const Image gles = draw_gles(list, 40, 40, 1, Color::WHITE, true);
  const Comparison c = compare(cairo, gles, nullptr, false, EDGE_TOLERANCE);
  EXPECT_LE(c.worst, EDGE_TOLERANCE) << c.report();
  EXPECT_EQ(gles.pixels[25 * 40 + 25], 0xFFFF0000u);
}

// A glyph atlas that fills up in the middle of a frame is drawn from and
// started again: the frame comes out as it does from an atlas with room.
TEST(GlesBackend, FullGlyphAtlasMidFrame) {
  DisplayList list;
  Renderer r(list);
  float y = 2;
  for (int i = 0; i < 12; ++i) {
    Text t;
    t.content = "Tolvanel glyphs " + std::to_string(i);
    t.size = 10 + float(i);
    r.fill_text(t, {4, y}, Color::WHITE, {0, 0, 400, 300});
    y += t.size * 1.3f;
  }
  std::string why;
  gles::Backend::Options small;
  small.atlas_width = 256;
  small.atlas_height = 16;
  auto o = gles::Offscreen::create(testing::fonts(), why, {}, small);
  ASSERT_TRUE(o) << why;
  ASSERT_TRUE(o->render(list, 400, 300, 1, Color::BLACK));
  const std::vector<uint32_t> cramped = o->pixels();
  const Image roomy = draw_gles(list, 400, 300, 1, Color::BLACK, true);
  EXPECT_EQ(cramped, roomy.pixels);
}

TEST(GlesContext, AMissingLibraryIsReportedNotFatal) {
  std::string why;
  gles::ContextOptions options;
  options.library = "libEGL-not-installed.so.1";
  EXPECT_EQ(gles::Context::offscreen(options, why), nullptr);
  EXPECT_NE(why.find("libEGL-not-installed.so.1"), std::string::npos) << why;
}

}  // namespace
}  // namespace toolkit::render
