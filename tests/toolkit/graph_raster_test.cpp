// Graphs (Path::graph_to) through the graph rasteriser: which paths are
// graphs; the pixels of graph strokes and fills against Cairo's own
// rasteriser drawing the same lines, at several zooms and half-pixel places;
// an area that cuts them painted inside and not beyond;
// the same pixels whether the Cairo back end paints the target, a picture
// for a clip off the pixel grid, or a kept sprite; and the OpenGL ES back end
// drawing long graphs as its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/toolkit.h"
#include "toolkit/render/graph_raster.h"
#include "toolkit/render_compare.h"

namespace toolkit::render {
namespace {

using namespace side_by_side;
using geometry::Fill;
using geometry::Frame;
using geometry::LineCap;
using geometry::LineJoin;
using geometry::Path;
using geometry::Primitive;
using geometry::Stroke;

// The renderer tests' tolerances: most pixels within EDGE_TOLERANCE, none
// further than WORST (the two rasterisers part most at the bottom of a
// notch, where the curve turns sharply on a flat stretch).
constexpr int EDGE_TOLERANCE = 8;
constexpr double MOST = 0.995;
constexpr int WORST = 64;

const Color kBackground = Color::from_hex(0x08090A);

Stroke round_stroke(Color c, float width) {
  return Stroke{}.with_color(c).with_width(width).with_cap(LineCap::Round).with_join(LineJoin::Round);
}

// A path through `points`, as a graph or as plain lines.
Path through(const std::vector<Point>& points, bool graph) {
  Path p;
  p.move_to(points.front());
  for (size_t i = 1; i < points.size(); ++i) graph ? p.graph_to(points[i]) : p.line_to(points[i]);
  return p;
}

// A comb's response: notches every `period` px, steep on both sides of each.
std::vector<Point> comb(Rectangle plot, float period, float step) {
  std::vector<Point> out;
  for (float x = 0; x <= plot.width; x += step) {
    const float phase = std::cos(2 * 3.14159265f * x / period);
    const float db = -20 * std::log10(std::max(1.02f - phase, 0.02f) / 2.02f);
    out.push_back({plot.x + x, plot.y + std::clamp(plot.height * (0.15f + db / 40), 0.0f, plot.height)});
  }
  return out;
}

// A gentle curve.
std::vector<Point> swell(Rectangle plot, float step) {
  std::vector<Point> out;
  for (float x = 0; x <= plot.width; x += step)
    out.push_back({plot.x + x, plot.y + plot.height * (0.5f + 0.4f * std::sin(x / plot.width * 5))});
  return out;
}

// Columns `width` wide down to `base` from each point, as one staircase.
std::vector<Point> staircase(const std::vector<Point>& points, float base, float width) {
  std::vector<Point> out{{points.front().x, base}};
  for (const Point& p : points) {
    out.push_back({p.x, p.y});
    out.push_back({p.x + width, p.y});
  }
  out.push_back({points.back().x + width, base});
  return out;
}

// The display's drawings: a dim stroke, a tint under a brighter one, a fill
// under a curve, each as graphs or as plain lines.
DisplayList drawings(bool graph) {
  DisplayList list;
  Renderer r(list, &testing::fonts());
  const Rectangle plot{10.5f, 8.25f, 300, 160};
  const std::vector<Point> steep = comb(plot, 23, 2), gentle = swell(plot, 2);
  Frame moving(plot.expanded(3));
  moving.stroke(through(comb(plot, 31, 2), graph), round_stroke(Color::from_hex(0x2AA8B8), 1.2f));
  Path tint = through(staircase(steep, plot.bottom(), 2), graph);
  tint.close();
  moving.fill(std::move(tint), Fill{Color::from_hex(0xE8823A).with_alpha(0.12f)});
  moving.stroke(through(steep, graph), round_stroke(Color::from_hex(0xE8823A), 1.8f));
  r.draw_geometry(moving.into_geometry());

  Frame under(Rectangle{plot.x, plot.bottom() + 10, plot.width, plot.height});
  std::vector<Point> lower = gentle;
  for (Point& p : lower) p.y += plot.height + 10;
  // From the base line up to the curve, along it and down again: the chord closes it.
  const float base = plot.bottom() + 10 + plot.height;
  std::vector<Point> outline{{lower.front().x, base}};
  outline.insert(outline.end(), lower.begin(), lower.end());
  outline.push_back({lower.back().x, base});
  Path area = through(outline, graph);
  area.close();
  under.fill(std::move(area), Fill{Color::from_hex(0x6C8CFF).with_alpha(0.4f)});
  under.stroke(through(lower, graph), round_stroke(Color::from_hex(0xF0F0F0), 1));
  r.draw_geometry(under.into_geometry());
  return list;
}

void expect_close(const Image& a, const Image& b, const std::string& what, int worst = WORST) {
  const Comparison c = compare(a, b, nullptr, false, EDGE_TOLERANCE);
  EXPECT_LE(c.worst, worst) << what << ": " << c.report();
  EXPECT_GE(double(c.counted - c.over), MOST * double(c.counted)) << what << ": " << c.report();
}

TEST(GraphRaster, KnowsAGraph) {
  const std::vector<Point> points{{0, 5}, {2, 1}, {2, 7}, {4, 3}};
  const Color c = Color::from_hex(0xFFFFFF);
  EXPECT_TRUE(is_graph(Primitive{through(points, true), round_stroke(c, 1)}));
  EXPECT_FALSE(is_graph(Primitive{through(points, false), round_stroke(c, 1)}));  // plain lines
  EXPECT_FALSE(is_graph(Primitive{through({{0, 0}, {3, 1}, {2, 2}}, true), round_stroke(c, 1)}));  // x goes back
  EXPECT_FALSE(is_graph(Primitive{through(points, true), round_stroke(c, 1).with_cap(LineCap::Butt)}));
  EXPECT_FALSE(is_graph(Primitive{through(points, true), round_stroke(c, 0)}));
  EXPECT_FALSE(is_graph(Primitive{through({{0, 0}, {1, NAN}}, true), round_stroke(c, 1)}));
  EXPECT_FALSE(is_graph(Primitive{Path().move_to({0, 0}), round_stroke(c, 1)}));  // a move alone
  Path closed = through(points, true);
  closed.close();
  EXPECT_TRUE(is_graph(Primitive{closed, Fill{c}}));
  EXPECT_FALSE(is_graph(Primitive{closed, round_stroke(c, 1)}));  // a stroke does not close
  geometry::GeometryData both;
  both.primitives = {Primitive{through(points, true), round_stroke(c, 1)}, Primitive{closed, Fill{c}}};
  EXPECT_TRUE(is_graph(both));
  both.primitives.push_back(Primitive{Path().rectangle({0, 0}, {2, 2}), Fill{c}});
  EXPECT_FALSE(is_graph(both));
}

TEST(GraphRaster, DrawsWhatCairosRasteriserDraws) {
  for (float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
    const int w = int(330 * scale), h = int(350 * scale);
    const Image graphs = draw_cairo(drawings(true), w, h, scale, kBackground);
    const Image lines = draw_cairo(drawings(false), w, h, scale, kBackground);
    expect_close(graphs, lines, "at zoom " + std::to_string(scale));
  }
}

// Under a clip off the pixel grid the back end paints a picture and lets
// Cairo clip it; inside the clip the pixels are the target's own.
TEST(GraphRaster, AClipOffThePixelGridGivesTheSamePixels) {
  const float scale = 1.25f;
  const int w = int(330 * scale), h = int(350 * scale);
  const DisplayList plain = drawings(true);
  DisplayList clipped;
  clipped.commands.reserve(plain.commands.size() + 2);
  clipped.commands.emplace_back(std::in_place_type<cmd::PushClip>, cmd::PushClip{{20.3f, 12.7f, 250.1f, 300.4f}});
  clipped.commands.insert(clipped.commands.end(), plain.commands.begin(), plain.commands.end());
  clipped.commands.emplace_back(std::in_place_type<cmd::PopClip>);
  const Image whole = draw_cairo(plain, w, h, scale, kBackground);
  const Image cut = draw_cairo(clipped, w, h, scale, kBackground);
  int worst = 0;
  for (int y = int(std::ceil(12.7f * scale)); y < int((12.7f + 300.4f) * scale); ++y)
    for (int x = int(std::ceil(20.3f * scale)); x < int((20.3f + 250.1f) * scale); ++x)
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(whole.channel(x, y, c) - cut.channel(x, y, c)));
  EXPECT_LE(worst, 2);
}

// A short graph is kept as a sprite from its second drawing on; the kept
// pixels are the ones drawn the first time.
TEST(GraphRaster, AKeptSpriteShowsWhatTheFirstDrawingShowed) {
  DisplayList list;
  Renderer r(list, &testing::fonts());
  Frame piece(Rectangle{4, 4, 40, 60});
  piece.stroke(through(comb({5, 5, 36, 50}, 11, 2), true), round_stroke(Color::from_hex(0x8A8F99), 1));
  r.draw_geometry(piece.into_geometry());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 80);
  CairoBackend backend(testing::fonts());
  std::vector<std::vector<uint32_t>> frames;
  for (int frame = 0; frame < 3; ++frame) {
    cairo_t* cr = cairo_create(s);
    backend.render(list, cr, 1.25f, kBackground);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    frames.emplace_back(data, data + 60 * 80);
  }
  cairo_surface_destroy(s);
  int worst = 0;
  for (size_t i = 0; i < frames[0].size(); ++i)
    for (int f = 1; f < 3; ++f)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int((frames[0][i] >> (8 * c)) & 0xFF) - int((frames[f][i] >> (8 * c)) & 0xFF)));
  EXPECT_LE(worst, 2);
}

// An area that cuts the graphs, its height no multiple of anything, inside
// a target with a margin around it: the pixels inside are those of the
// graphs painted whole, and nothing outside the area is touched.
TEST(GraphRaster, PaintsOnlyInsideItsArea) {
  const float scale = 1.25f;
  const Rectangle plot{2.5f, 3.25f, 120, 90};
  const geometry::Primitive comb_stroke{through(comb(plot, 17, 2), true), round_stroke(Color::from_hex(0xE8823A), 1.8f)};
  Path tint = through(staircase(comb(plot, 17, 2), plot.bottom(), 2), true);
  tint.close();
  const geometry::Primitive comb_tint{tint, Fill{Color::from_hex(0xE8823A).with_alpha(0.12f)}};
  const DeviceArea whole{0, 0, 160, 130}, cut{23, 37, 61, 45};
  GraphRaster raster;
  raster.begin(whole);
  for (const auto* p : {&comb_tint, &comb_stroke}) raster.paint(*p, {}, scale);
  const std::vector<uint32_t> painted = raster.picture();

  constexpr int margin = 3;
  constexpr uint32_t kUntouched = 0xFF203040;
  const std::size_t stride = std::size_t(cut.width + 2 * margin);
  std::vector<uint32_t> target(stride * std::size_t(cut.height + 2 * margin), kUntouched);
  raster.begin(target.data() + margin * stride + margin, stride, cut);
  for (const auto* p : {&comb_tint, &comb_stroke}) raster.paint(*p, {}, scale);
  int worst = 0, touched_outside = 0;
  for (int y = 0; y < cut.height + 2 * margin; ++y)
    for (int x = 0; x < cut.width + 2 * margin; ++x) {
      const uint32_t got = target[std::size_t(y) * stride + std::size_t(x)];
      const int ax = x - margin, ay = y - margin;
      if (ax < 0 || ay < 0 || ax >= cut.width || ay >= cut.height) {
        touched_outside += got != kUntouched;
        continue;
      }
      // Over the untouched colour, the picture painted whole (premultiplied, so `over` is a sum).
      const uint32_t src = painted[std::size_t(ay + cut.y) * std::size_t(whole.width) + std::size_t(ax + cut.x)];
      for (int c = 0; c < 3; ++c) {
        const int s = int((src >> (8 * c)) & 0xFF), a = int(src >> 24), d = int((kUntouched >> (8 * c)) & 0xFF);
        worst = std::max(worst, std::abs(int((got >> (8 * c)) & 0xFF) - (s + (d * (255 - a) + 127) / 255)));
      }
    }
  EXPECT_EQ(touched_outside, 0);
  EXPECT_LE(worst, 2);
  EXPECT_TRUE(raster.painted());
}

TEST(GraphRaster, TheGpuBackEndDrawsLongGraphsAsCairoDoes) {
  for (float scale : {1.0f, 1.25f}) {
    const int w = int(330 * scale), h = int(350 * scale);
    const DisplayList list = drawings(true);
    const Image cairo = draw_cairo(list, w, h, scale, kBackground);
    const Image gles = draw_gles(list, w, h, scale, kBackground, true);
    write_images("graphs-" + std::to_string(int(scale * 100)), cairo, gles);
    // Both paint with the same rasteriser; the GPU blends its picture in floating point.
    expect_close(cairo, gles, "on the GPU at zoom " + std::to_string(scale), 4);
  }
}

}  // namespace
}  // namespace toolkit::render
