// The Cairo back end: quads (radii, border, gradient, shadow), text, dashed
// arcs, clip layers and translation, checked at a few pixels; and its sprite
// caches, which must show the pixels of a first drawing whatever they hold.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "support/canvas.h"
#include "support/toolkit.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/display_list.h"

namespace toolkit::render {
namespace {

using tolvanel::test::Canvas;
using tolvanel::test::near;
using tolvanel::test::Rgb;
const Rgb WHITE = tolvanel::test::WHITE_PIXEL;

TEST(CairoBackend, QuadWithRadiiAndBorder) {
  DisplayList list;
  Renderer r(list);
  Quad q{{10, 10, 60, 40}, {Color{0, 0, 1, 1}, 3, Radius(12, 0, 12, 0)}, {}};
  r.fill_quad(q, Color{1, 0, 0, 1});
  Canvas c(100, 100);
  c.paint(list);
  EXPECT_TRUE(near(c.at(40, 30), {255, 0, 0}));   // inside
  EXPECT_TRUE(near(c.at(11, 30), {0, 0, 255}));   // left border
  EXPECT_TRUE(near(c.at(40, 48), {0, 0, 255}));   // bottom border
  EXPECT_TRUE(near(c.at(11, 11), WHITE));         // outside the rounded top-left corner
  EXPECT_TRUE(near(c.at(69, 11), {0, 0, 255}));   // the top-right corner is square
  EXPECT_TRUE(near(c.at(70, 30), WHITE));         // the right edge is half-open
}

TEST(CairoBackend, VerticalGradientRunsTopToBottom) {
  DisplayList list;
  Renderer r(list);
  Gradient g = Gradient::vertical(Color::WHITE, Color::BLACK);
  r.fill_quad(Quad{{0, 0, 20, 100}, {}, {}}, g);
  Canvas c(20, 100);
  c.paint(list);
  EXPECT_GT(c.at(10, 2).r, 240);
  EXPECT_NEAR(c.at(10, 50).r, 127, 6);
  EXPECT_LT(c.at(10, 97).r, 15);

  // Angle pi/2 runs from left to right, with a stop in the middle.
  DisplayList l2;
  Renderer r2(l2);
  Gradient h;
  h.angle = 3.14159265f / 2;
  h.add_stop(0, Color{1, 0, 0, 1}).add_stop(0.5f, Color{0, 1, 0, 1}).add_stop(1, Color{0, 0, 1, 1});
  r2.fill_quad(Quad{{0, 0, 20, 100}, {}, {}}, h);
  c.paint(l2);
  EXPECT_GT(c.at(0, 50).r, 200);
  EXPECT_GT(c.at(10, 50).g, 200);
  EXPECT_GT(c.at(19, 50).b, 200);
}

TEST(CairoBackend, ShadowIsBlurredAndOffset) {
  DisplayList list;
  Renderer r(list);
  Quad q{{20, 20, 40, 20}, {Color::TRANSPARENT, 0, Radius(4)}, {Color{0, 0, 0, 1}, {0, 6}, 3}};
  r.fill_quad(q, Color::WHITE);
  Canvas c(100, 100);
  c.paint(list);
  // Under the quad, where only the shadow reaches: dark near its edge, fading out.
  Rgb inside = c.at(40, 44), edge = c.at(40, 46), outside = c.at(40, 49), far = c.at(40, 60);
  EXPECT_LT(inside.r, 60);
  EXPECT_GT(edge.r, inside.r);
  EXPECT_LT(edge.r, 220);
  EXPECT_GT(outside.r, edge.r);
  EXPECT_TRUE(near(far, WHITE, 1));
  EXPECT_TRUE(near(c.at(40, 30), WHITE, 1));  // the quad itself covers its shadow
  EXPECT_TRUE(near(c.at(40, 17), WHITE, 2));  // moved down: nothing above
  // The same shadow again comes from the cache.
  c.paint(list);
  EXPECT_EQ(c.backend().shadow_cache_size(), 1u);
}

TEST(CairoBackend, TextIsDrawnInsideItsBoxAndClip) {
  DisplayList list;
  Renderer r(list);
  Text t;
  t.content = "MMMM";
  t.size = 20;
  t.align_x = HAlign::Center;
  t.align_y = VAlign::Center;
  r.fill_text(t, {100, 25}, Color::BLACK, {0, 0, 200, 50});
  Text clipped = t;
  r.fill_text(clipped, {100, 75}, Color::BLACK, {0, 50, 100, 50});  // only the left half may show
  Canvas c(200, 100);
  c.paint(list);
  Size s = testing::fonts().measure({"MMMM", {}, 20, LineHeight::rel(1.3f)});
  Rectangle box{100 - s.width / 2, 25 - s.height / 2, s.width, s.height};
  EXPECT_GT(c.dark_pixels(box), 100);
  EXPECT_EQ(c.dark_pixels({0, 0, box.x - 1, 50}), 0);
  EXPECT_EQ(c.dark_pixels({box.right() + 1, 0, 200 - box.right() - 1, 50}), 0);
  EXPECT_GT(c.dark_pixels({box.x, 50, 100 - box.x, 50}), 50);
  EXPECT_EQ(c.dark_pixels({100, 50, 100, 50}), 0);
}

// Glyphs stand where shaping put them, to a quarter of a pixel: a row of
// stems keeps the same distance from each glyph's shaped pen position, so
// letters in small labels are spaced evenly. Snapped to whole pixels, the
// distances would spread over up to a pixel.
TEST(CairoBackend, GlyphsStandAtTheirShapedSubpixelPositions) {
  for (const float scale : {1.0f, 1.25f}) {
    SCOPED_TRACE(scale);
    Text t;
    t.content = "llllllllllllllll";
    t.size = 11;
    const Point at{10.3f, 6};
    DisplayList list;
    Renderer(list).fill_text(t, at, Color::BLACK, {0, 0, 200, 40});
    Canvas c(int(200 * scale), int(40 * scale), scale);
    c.paint(list);

    const text::Shaped& shaped = testing::fonts().shape(t.content, t.font, t.size);
    const std::vector<text::Glyph>& glyphs = shaped.lines.at(0).runs.at(0).glyphs;
    ASSERT_EQ(glyphs.size(), t.content.size());
    const float advance = glyphs[1].x - glyphs[0].x;
    ASSERT_GT(advance - std::floor(advance), 0.1f) << "a whole-pixel advance would hide the fault";
    // Each stem's darkness centroid, in logical pixels, less its glyph's pen position.
    float lo = 1e9f, hi = -1e9f;
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
      const float from = (at.x + glyphs[i].x) * scale, to = (at.x + glyphs[i + 1].x) * scale;
      double sum = 0, moment = 0;
      for (int x = int(std::floor(from)); x < int(std::ceil(to)); ++x) {
        // The share of the pixel inside this glyph's advance.
        const double share = std::clamp<double>(std::min<double>(x + 1, to) - std::max<double>(x, from), 0, 1);
        for (int y = 0; y < int(40 * scale); ++y) {
          const double ink = (255 - c.at(x, y).r) * share;
          sum += ink;
          moment += ink * (x + 0.5);
        }
      }
      ASSERT_GT(sum, 0) << "glyph " << i;
      const float offset = float(moment / sum) / scale - (at.x + glyphs[i].x);
      lo = std::min(lo, offset);
      hi = std::max(hi, offset);
    }
    EXPECT_LT(hi - lo, 0.3f) << "the stems stand unevenly: snapped to whole pixels";
  }
}

// A 1-px hairline and a 1-px border where the layout puts them between
// device pixels come out as one solid row of device pixels, with no row at
// half strength beside it; a quad that touches another still touches it, and
// one thinner than a pixel keeps one.
TEST(CairoBackend, ThinLinesLandOnWholeDevicePixels) {
  struct Case {
    float scale;
    float at;  // the logical position of the line's top (and the bordered quad's left)
  };
  const Case cases[] = {{1, 2.5f}, {1, 3.3f}, {1.25f, 2}, {1.25f, 3}, {1.25f, 2.6f}, {2, 2.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.scale) + " at " + ::testing::PrintToString(c.at));
    DisplayList list;
    Renderer r(list);
    r.fill_quad(Quad{{4, c.at, 30, 1}, {}, {}}, Color::BLACK);                                // a hairline
    r.fill_quad(Quad{{c.at, 12, 20, 20}, {Color::BLACK, 1, Radius(0)}, {}}, Color::WHITE);  // a card's border
    r.fill_quad(Quad{{40, 4, c.at + 6, 8}, {}, {}}, Color::BLACK);  // two quads side by side
    r.fill_quad(Quad{{46 + c.at, 4, 5, 8}, {}, {}}, Color::BLACK);
    r.fill_quad(Quad{{40, 20 + c.at, 20, 0.4f}, {}, {}}, Color::BLACK);  // thinner than a pixel: kept as one
    Canvas canvas(int(64 * c.scale), int(40 * c.scale), c.scale);
    canvas.paint(list);
    // The device pixels along a column (or a row) through each line.
    const auto profile = [&](bool down, int across, int from, int to) {
      std::vector<int> out;
      for (int i = from; i < to; ++i) out.push_back(down ? canvas.at(across, i).r : canvas.at(i, across).r);
      return out;
    };
    const auto solid_and_clean = [](const std::vector<int>& p) {
      int solid = 0, blurred = 0;
      for (int v : p) solid += v < 8, blurred += v >= 8 && v <= 247;
      EXPECT_GE(solid, 1);
      EXPECT_EQ(blurred, 0) << ::testing::PrintToString(p);
    };
    const int s10 = int(10 * c.scale);
    solid_and_clean(profile(true, s10, 0, s10));                                    // down through the hairline
    solid_and_clean(profile(false, int(22 * c.scale), 0, int(c.at * c.scale) + 3));  // across the left border
    solid_and_clean(profile(false, int(8 * c.scale), int(40 * c.scale), int(52 * c.scale)));  // the seam
    solid_and_clean(profile(true, int(50 * c.scale), int(18 * c.scale), int(28 * c.scale)));  // the thinnest
  }
}

TEST(CairoBackend, DashedArcAlternatesAlongItsLength) {
  geometry::Frame f(Rectangle{0, 0, 100, 100});
  geometry::Path p;
  p.arc({50, 50}, 30, 0, 2 * 3.14159265f);
  f.stroke(std::move(p), geometry::Stroke{}.with_color(Color::BLACK).with_width(4).with_dash({10, 10}));
  DisplayList list;
  Renderer r(list);
  r.draw_geometry(f.into_geometry());
  Canvas c(100, 100);
  c.paint(list);
  auto on_circle = [&](float arc_length) {
    float a = arc_length / 30;
    return c.at(int(std::lround(50 + 30 * std::cos(a))), int(std::lround(50 + 30 * std::sin(a))));
  };
  // Dashes start at the arc's start (3 o'clock) and run clockwise.
  EXPECT_LT(on_circle(5).r, 80);
  EXPECT_GT(on_circle(15).r, 200);
  EXPECT_LT(on_circle(25).r, 80);
  EXPECT_GT(on_circle(35).r, 200);
  EXPECT_TRUE(near(c.at(50, 50), WHITE));
}

// A pool's frame takes over a geometry (its paths' memory included) only
// once no one holds it, and draws it as a new frame would: a geometry a
// frame still holds never changes under it.
TEST(FramePool, ReusesOnlyWhatNoFrameHolds) {
  geometry::FramePool pool;
  const auto line = [&](float y) {
    geometry::Frame f = pool.begin({0, 0, 100, 100});
    f.stroke_path(geometry::Stroke{}).move_to({0, y}).line_to({100, y}).line_to({100, y + 5});
    return f.into_geometry();
  };
  const auto first_y = [](const geometry::Geometry& g) { return g.data()->primitives.at(0).path.ops().at(0).b; };

  std::vector<geometry::Geometry> held;  // what the last frames' lists hold
  for (int i = 0; i < 3; ++i) held.push_back(line(float(i)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first_y(held[size_t(i)]), float(i)) << "held geometry " << i << " changed";

  const geometry::GeometryData* oldest = held.front().data();
  const geometry::PathOp* its_ops = oldest->primitives[0].path.ops().data();
  held.erase(held.begin());  // its frame went by
  const geometry::Geometry again = line(7);
  EXPECT_EQ(again.data(), oldest);
  EXPECT_EQ(again.data()->primitives.size(), 1u);
  EXPECT_EQ(again.data()->primitives[0].path.ops().data(), its_ops) << "the path's memory was not kept";
  EXPECT_EQ(first_y(again), 7.0f);
  EXPECT_EQ(first_y(held[0]), 1.0f);

}

TEST(FramePool, AReusedFrameHoldsOnlyWhatItDrew) {
  geometry::FramePool pool;
  {
    geometry::Frame f = pool.begin({0, 0, 10, 10});
    f.fill(geometry::Path().rectangle({0, 0}, {5, 5}), Color::BLACK);
    f.stroke_path(geometry::Stroke{}).move_to({0, 0}).line_to({5, 5});
    EXPECT_EQ(f.into_geometry().data()->primitives.size(), 2u);
  }
  geometry::Frame f = pool.begin({1, 2, 3, 4});
  f.stroke_path(geometry::Stroke{}.with_width(3)).move_to({1, 1}).line_to({2, 2});
  const geometry::Geometry g = f.into_geometry();
  ASSERT_EQ(g.data()->primitives.size(), 1u);
  EXPECT_EQ(g.data()->primitives[0].path.ops().size(), 2u);
  EXPECT_EQ(std::get<geometry::Stroke>(g.data()->primitives[0].paint).width, 3.0f);
  EXPECT_EQ(g.data()->bounds, (Rectangle{1, 2, 3, 4}));
}

TEST(CairoBackend, ClipLayersTranslationAndScale) {
  geometry::Cache cache;
  int builds = 0;
  auto square = [&](geometry::Frame& f) {
    ++builds;
    f.fill(geometry::Path().rectangle({0, 0}, {10, 10}), Color{0, 0, 0, 1});
  };
  DisplayList list;
  Renderer r(list);
  r.with_layer({0, 0, 15, 100}, [&] {
    // Drawn at 10..30, but the layer shows only up to x = 15.
    r.fill_quad(Quad{{10, 10, 20, 10}, {}, {}}, Color{1, 0, 0, 1});
  });
  r.with_translation({20, 40}, [&] { r.draw_geometry(cache.draw({10, 10}, square)); });
  r.with_translation({35, 40}, [&] { r.draw_geometry(cache.draw({10, 10}, square)); });
  EXPECT_EQ(builds, 1);  // the cache built the geometry once for both places

  Canvas c(100, 120, 2);  // two device pixels per logical pixel
  c.paint(list);
  EXPECT_TRUE(near(c.at(25, 25), {255, 0, 0}));
  EXPECT_TRUE(near(c.at(32, 25), WHITE));
  EXPECT_TRUE(near(c.at(45, 85), {0, 0, 0}));  // logical (22.5, 42.5)
  EXPECT_TRUE(near(c.at(75, 85), {0, 0, 0}));  // logical (37.5, 42.5)
  EXPECT_TRUE(near(c.at(65, 85), WHITE));      // between the two copies
}

// Opaque rectangles on whole pixels and sprites (quads, geometry, text) are
// written into an image target's memory; through any other surface Cairo
// fills and composites them. The pixels must agree, inside clip layers on
// whole pixels and off them, translated, at any scale, within a damaged
// region and without, on either format.
TEST(CairoBackend, PixelsWrittenDirectlyLookAsCairoPutsThem) {
  DisplayList list;
  Renderer r(list);
  const auto shade = [](int i) { return Color{float(i % 7) / 6.3f, float(i % 5) * 0.199f, 0.5f + float(i % 3) * 0.17f, 1}; };
  for (int i = 0; i < 40; ++i) r.fill_quad(Quad{{float(i * 2), float(i % 9) * 3.5f, 2, 30}, {}, {}}, Color{0.7f, 0.2f, 0.1f, 1});
  r.with_layer({10, 10, 50, 50}, [&] {
    for (int i = 0; i < 30; ++i) r.fill_quad(Quad{{float(i * 3), 20, 3, float(i)}, {}, {}}, shade(i));
  });
  r.with_layer({30.3f, 40.6f, 40.2f, 30}, [&] {  // edges between pixels
    for (int i = 0; i < 30; ++i) r.fill_quad(Quad{{20 + float(i), 35, 1, 40}, {}, {}}, shade(i + 1));
    // Sprites the layer's edges and corners cut through.
    for (const Point at : {Point{26.5f, 37.2f}, Point{40.1f, 66.9f}, Point{66.4f, 38.3f}, Point{66.2f, 52.7f}, Point{27.9f, 68.1f}})
      r.fill_quad(Quad{{at.x, at.y, 9, 7}, {Color{0.9f, 0.9f, 0.2f, 0.7f}, 1, Radius(2)}, {}}, Color{0.9f, 0.4f, 0.2f, 0.6f});
  });
  r.with_translation({7, 61}, [&] {
    r.with_layer({0, 0, 60, 30}, [&] {
      for (int i = 0; i < 50; ++i) r.fill_quad(Quad{{float(i) * 1.25f, 0, 1.25f, 25}, {}, {}}, shade(i + 2));
    });
  });
  r.fill_quad(Quad{{5, 5, 20, 20}, {Color{0, 0, 0, 1}, 1, Radius(4)}, {}}, Color{0.2f, 0.9f, 0.3f, 1});  // not plain
  r.fill_quad(Quad{{50, 80, 30, 10}, {}, {}}, Color{0.1f, 0.2f, 0.9f, 0.5f});  // not opaque
  for (int i = 0; i < 12; ++i) {  // sprites: radii, borders, translucent colours, gradients, over one another
    const float a = 0.15f + 0.07f * float(i);
    Quad q{{3.3f + float(i) * 7, 40 + float(i % 4) * 9, 14, 11}, {Color{0.9f, 0.8f, 0.1f, a}, float(i % 3), Radius(3)}, {}};
    if (i % 2) r.fill_quad(q, Color{0.2f, 0.4f, 0.9f, a});
    else r.fill_quad(q, Gradient{}.add_stop(0, Color{1, 0, 0, a}).add_stop(1, Color{0, 0, 1, 1 - a}));
  }
  r.with_layer({0, 0, 70, 100}, [&] {
    for (int i = 0; i < 6; ++i) {
      Text label;
      label.content = "Label " + std::to_string(i);
      label.size = 11 + float(i);
      r.fill_text(label, {4 + float(i) * 11.3f, 78 + float(i) * 3},
                  Color{0.95f, 0.9f - 0.1f * float(i), 0.3f, 0.4f + 0.1f * float(i)}, {0, 0, 100, 100});
    }
    // Clips off whole pixels: around a label, and through one.
    Text label;
    label.content = "Clipped";
    label.size = 12;
    r.fill_text(label, {60, 5}, Color{0.1f, 0.9f, 0.9f, 1}, {55.3f, 2.6f, 50.2f, 25.7f});
    r.fill_text(label, {60, 22}, Color{0.9f, 0.1f, 0.9f, 0.8f}, {62.4f, 22.3f, 20.3f, 8.6f});
  });
  geometry::Frame frame(Rectangle{0, 0, 100, 100});
  frame.stroke(geometry::Path().circle({70, 70}, 12), geometry::Stroke{Color{0.3f, 1, 0.5f, 0.8f}, 2});
  r.draw_geometry(frame.into_geometry());

  for (const float scale : {1.0f, 1.25f, 2.0f}) {
    const int w = int(std::ceil(100 * scale)), h = int(std::ceil(100 * scale));
    for (const bool damaged : {false, true}) {
      const std::vector<PixelRect> region{{3, 4, w / 2, h / 3}, {w / 3, h / 2, w / 2, h / 2 - 2}};
      const auto draw = [&](cairo_t* cr) {
        CairoBackend backend(testing::fonts());
        if (damaged) backend.render(list, cr, scale, Color::from_hex(0x121417), region);
        else backend.render(list, cr, scale, Color::from_hex(0x121417));
      };
      for (const cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
      cairo_surface_t* direct = cairo_image_surface_create(format, w, h);
      cairo_t* cr = cairo_create(direct);
      draw(cr);
      cairo_destroy(cr);
      // The same drawing recorded and played back onto an image: Cairo's own fills.
      const cairo_content_t content = format == CAIRO_FORMAT_RGB24 ? CAIRO_CONTENT_COLOR : CAIRO_CONTENT_COLOR_ALPHA;
      cairo_surface_t* recording = cairo_recording_surface_create(content, nullptr);
      cr = cairo_create(recording);
      draw(cr);
      cairo_destroy(cr);
      cairo_surface_t* filled = cairo_image_surface_create(format, w, h);
      cr = cairo_create(filled);
      cairo_set_source_surface(cr, recording, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
      const auto a = testing::image_pixels(direct), b = testing::image_pixels(filled);
      const uint32_t shown = format == CAIRO_FORMAT_RGB24 ? 0xFFFFFF : 0xFFFFFFFF;  // no alpha in RGB24
      int differ = 0;
      for (size_t i = 0; i < a.size(); ++i) differ += (a[i] & shown) != (b[i] & shown);
      EXPECT_EQ(differ, 0) << "scale " << scale << (damaged ? ", a region" : ", whole")
                           << (format == CAIRO_FORMAT_RGB24 ? ", RGB24" : ", ARGB32");
      cairo_surface_destroy(direct);
      cairo_surface_destroy(recording);
      cairo_surface_destroy(filled);
      }
    }
  }
}

// A region painted over whatever the target held shows the pixels of the
// whole frame, where an opaque card covers a rectangle (which starts from
// the card), where a clip or the card's rounded corner leaves part of one
// uncovered, and where a later translucent quad lies over the card.
TEST(CairoBackend, ARegionUnderAnOpaqueCardShowsTheWholeFramesPixels) {
  DisplayList list;
  Renderer r(list);
  r.fill_quad(Quad{{0, 0, 100, 100}, {}, {}}, Color{0.3f, 0.6f, 0.2f, 1});
  r.fill_quad(Quad{{10, 10, 60, 60}, {}, {}}, Gradient{}.add_stop(0, Color{1, 0, 0, 1}).add_stop(1, Color{0, 0, 1, 1}));
  r.with_translation({4.4f, 6}, [&] {
    r.fill_quad(Quad{{5, 5, 80, 70}, {Color{0.02f, 0.02f, 0.03f, 1}, 1, Radius(6)}, {}}, Color{0.1f, 0.1f, 0.12f, 1});
    r.with_layer({0, 0, 40, 100}, [&] {  // a card cut by a clip covers only what the clip keeps
      r.fill_quad(Quad{{30, 40, 40, 30}, {}, {}}, Color{0.9f, 0.8f, 0.2f, 1});
    });
    r.fill_quad(Quad{{20, 20, 30, 8}, {}, {}}, Color{0.2f, 0.9f, 0.9f, 0.5f});
  });
  geometry::Frame frame(Rectangle{0, 0, 100, 100});
  frame.stroke(geometry::Path().circle({40, 40}, 12), geometry::Stroke{Color{0.3f, 1, 0.5f, 0.8f}, 2});
  r.draw_geometry(frame.into_geometry());

  for (const float scale : {1.0f, 1.25f}) {
    const int w = int(std::ceil(100 * scale)), h = int(std::ceil(100 * scale));
    const std::vector<PixelRect> region{{int(20 * scale), int(20 * scale), int(30 * scale), int(30 * scale)},
                                        {int(9 * scale), int(11 * scale), 8, 8},     // the card's corner
                                        {int(60 * scale), int(50 * scale), 12, 12},  // past the clip
                                        {0, 0, 6, 6}};                               // off the card
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    CairoBackend backend(testing::fonts());
    cairo_t* cr = cairo_create(whole);
    backend.render(list, cr, scale, Color::from_hex(0x121417));
    cairo_destroy(cr);
    cr = cairo_create(part);
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    backend.render(list, cr, scale, Color::from_hex(0x121417), region);
    cairo_destroy(cr);
    const auto a = testing::image_pixels(whole), b = testing::image_pixels(part);
    for (const PixelRect& p : region) {
      int differ = 0;
      for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; ++x) differ += a[size_t(y * w + x)] != b[size_t(y * w + x)];
      EXPECT_EQ(differ, 0) << "scale " << scale << ", the rectangle at " << p.x << ", " << p.y;
    }
    cairo_surface_destroy(whole);
    cairo_surface_destroy(part);
  }
}

TEST(CairoBackend, CommandsWithNonFiniteValuesAreSkippedAndDrawingGoesOn) {
  const DisplayList list = testing::commands_that_are_not_finite();
  // After all that, an ordinary quad still shows.
  Canvas c(40, 40);
  c.paint(list);
  EXPECT_TRUE(near(c.at(25, 25), {255, 0, 0}));
  EXPECT_TRUE(near(c.at(35, 5), WHITE));
}

// A small scene of what the sprites cache: a shadowed, bordered gradient
// card, a label, and a knob-like face of arcs and a gradient disc.
struct Scene {
  Color stop = Color::from_hex(0x262A30);
  float blur = 2;
  std::string label = "Depth";
  Color label_color = Color::from_hex(0xE9EBEE);
  Color arc = Color::from_hex(0xFF8A3D);
  float dx = 0;  // moves the label and the face
  float scale = 1;
};

DisplayList draw(const Scene& sc) {
  DisplayList list;
  Renderer r(list);
  Gradient g;
  g.add_stop(0, sc.stop).add_stop(1, Color::from_hex(0x1B1E22));
  r.fill_quad(Quad{{4, 4, 70, 80}, {Color::from_hex(0x0A0B0C), 1, Radius(5)}, {Color{0, 0, 0, 0.5f}, {0, 1}, sc.blur}},
              g);
  Text t;
  t.content = sc.label;
  t.size = 11;
  t.align_x = HAlign::Center;
  t.align_y = VAlign::Center;
  r.fill_text(t, {39 + sc.dx, 70}, sc.label_color, {0, 0, 100, 100});
  geometry::Frame f(Size{44, 44});
  f.stroke(geometry::Path().arc({22, 22}, 19, 2.4f, 7.0f),
           geometry::Stroke{}.with_color(sc.arc).with_width(3).with_cap(geometry::LineCap::Round));
  f.fill(geometry::Path().circle({22, 22}, 13.5f),
         geometry::Fill{geometry::LinearGradient{{22, 8.5f}, {22, 35.5f}, {}}
                            .add_stop(0, Color::from_hex(0x262A30))
                            .add_stop(1, Color::from_hex(0x1B1E22))});
  r.with_translation({17 + sc.dx, 8}, [&] { r.draw_geometry(f.into_geometry()); });
  return list;
}

std::vector<uint32_t> pixels(CairoBackend& backend, const DisplayList& list, float scale) {
  const int w = int(std::ceil(100 * scale)), h = int(std::ceil(100 * scale));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  backend.render(list, cr, scale, Color::from_hex(0x121417));
  cairo_destroy(cr);
  auto out = testing::image_pixels(s);
  cairo_surface_destroy(s);
  return out;
}

TEST(CairoBackendSprites, ADrawingLooksTheSameNewCachedOrEvicted) {
  const DisplayList list = draw({});
  CairoBackend fresh(testing::fonts());
  const auto first = pixels(fresh, list, 1);
  CairoBackend warm(testing::fonts());
  for (int round = 0; round < 3; ++round) {  // drawn afresh, kept, then from the cache
    EXPECT_EQ(pixels(warm, list, 1), first) << "round " << round;
  }
  EXPECT_GT(warm.sprite_cache_size(), 0u);
  const DisplayList nothing;
  for (int i = 0; i <= CairoBackend::MAX_IDLE_FRAMES; ++i) pixels(warm, nothing, 1);
  EXPECT_EQ(warm.sprite_cache_size(), 0u);  // unused for too long: evicted
  EXPECT_EQ(warm.sprite_cache_bytes(), 0u);
  EXPECT_EQ(pixels(warm, list, 1), first);
}

// Dropped sprites lend their memory to new ones of the same size, which must
// show their own pixels and spans (a card where a translucent ring was).
TEST(CairoBackendSprites, ANewSpriteInADroppedOnesMemoryShowsItsOwnPixels) {
  const auto scene = [](bool rings) {
    DisplayList list;
    Renderer r(list);
    for (int i = 0; i < 6; ++i) {
      const Quad q{{4 + float(i) * 15, 10, 12, 30}, {Color{0.9f, 0.8f, 0.1f, 1}, rings ? 3.0f : 1.0f, Radius(rings ? 6 : 2)}, {}};
      if (rings) r.fill_quad(q, Color{0, 0, 0, 0});
      else r.fill_quad(q, Color::rgb8(uint8_t(40 * i), 90, 200));
    }
    return list;
  };
  const DisplayList rings = scene(true), cards = scene(false);
  CairoBackend fresh(testing::fonts());
  const auto expected = pixels(fresh, cards, 1.25f);
  CairoBackend backend(testing::fonts());
  for (int round = 0; round < 2; ++round) pixels(backend, rings, 1.25f);
  const DisplayList nothing;
  for (int i = 0; i <= CairoBackend::MAX_IDLE_FRAMES; ++i) pixels(backend, nothing, 1.25f);
  ASSERT_EQ(backend.sprite_cache_size(), 0u);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(pixels(backend, cards, 1.25f), expected) << "round " << round;
}

TEST(CairoBackendSprites, EverythingThatChangesThePixelsChangesTheKey) {
  // Each change is drawn by a back end whose cache holds the plain scene,
  // and must show what a fresh back end draws for it.
  struct Case {
    const char* what;
    Scene scene;
  };
  Scene base;
  auto with = [&](auto change) {
    Scene s = base;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"gradient stop", with([](Scene& s) { s.stop = Color::from_hex(0x4A5060); })},
      {"shadow blur", with([](Scene& s) { s.blur = 5; })},
      {"label text", with([](Scene& s) { s.label = "Rate"; })},
      {"label colour", with([](Scene& s) { s.label_color = Color::from_hex(0xFF8A3D); })},
      {"arc colour", with([](Scene& s) { s.arc = Color::from_hex(0x3A3F46); })},
      {"half a pixel along", with([](Scene& s) { s.dx = 0.5f; })},
      {"an eighth of a pixel along", with([](Scene& s) { s.dx = 0.125f; })},
      {"a whole pixel along", with([](Scene& s) { s.dx = 1; })},
      {"another zoom", with([](Scene& s) { s.scale = 1.25f; })},
  };
  const auto plain = [&] {
    CairoBackend b(testing::fonts());
    return pixels(b, draw(base), 1);
  }();
  for (const Case& c : cases) {
    CairoBackend warm(testing::fonts());
    for (int i = 0; i < 2; ++i) pixels(warm, draw(base), c.scene.scale);
    CairoBackend fresh(testing::fonts());
    const auto expected = pixels(fresh, draw(c.scene), c.scene.scale);
    EXPECT_EQ(pixels(warm, draw(c.scene), c.scene.scale), expected) << c.what;
    if (c.scene.scale == 1) {
      EXPECT_NE(expected, plain) << c.what << " changes nothing: the case proves nothing";
    }
  }
}

TEST(CairoBackendSprites, TheCacheStaysWithinItsLimits) {
  // More distinct looks in one frame than the cache may keep, drawn again and again so they are kept.
  DisplayList list;
  Renderer r(list);
  for (int i = 0; i < int(CairoBackend::SPRITE_CACHE_LIMIT) + 200; ++i)
    r.fill_quad(Quad{{2, 2, 20, 20}, {Color::BLACK, 1, Radius(4)}, {}}, Color::rgb8(uint8_t(i), uint8_t(i >> 8), 7));
  CairoBackend backend(testing::fonts());
  for (int round = 0; round < 4; ++round) pixels(backend, list, 1);
  EXPECT_EQ(backend.sprite_cache_size(), CairoBackend::SPRITE_CACHE_LIMIT);
  EXPECT_LE(backend.sprite_cache_bytes(), CairoBackend::SPRITE_CACHE_BYTES);
}

}  // namespace
}  // namespace toolkit::render
