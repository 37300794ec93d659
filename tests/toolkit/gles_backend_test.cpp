// The OpenGL ES back end against the Cairo one: the same display lists drawn
// offscreen by both (Mesa's software rasteriser here) and compared pixel by
// pixel. Each comparison reports its worst pixels; with
// TOLVANEL_RENDER_COMPARE_DIR set it also writes both images and a map of
// the differences there.
#include <gtest/gtest.h>

#include <limits>

#include "render_views.h"
#include "toolkit/render_compare.h"

namespace toolkit::render {
namespace {

using namespace side_by_side;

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
// A hairline and a 1-px border between device pixels (a fractional
// translation, a zoom of 1.25) land on whole device pixels, the same pixels
// the Cairo back end lights.
TEST(GlesBackend, ThinLinesLandOnWholeDevicePixelsAsInCairo) {
  DisplayList list;
  Renderer r(list);
  r.with_translation({0.3f, 0.4f}, [&] {
    r.fill_quad(Quad{{4, 2, 30, 1}, {}, {}}, Color::WHITE);
    r.fill_quad(Quad{{2.6f, 8, 20, 12}, {Color::WHITE, 1, Radius(0)}, {}}, Color::BLACK);
  });
  for (const float scale : {1.0f, 1.25f}) {
    SCOPED_TRACE(scale);
    const int w = int(40 * scale), h = int(24 * scale);
    const Image cairo = draw_cairo(list, w, h, scale, Color::BLACK);
    const Image gles = draw_gles(list, w, h, scale, Color::BLACK, true);
    // Down through the hairline and across the border's left edge.
    const auto check = [&](int x, int y) {
      const int v = gles.channel(x, y, 2);
      EXPECT_TRUE(v < 8 || v > 247) << "blurred at (" << x << ", " << y << "): " << v;
      EXPECT_NEAR(v, cairo.channel(x, y, 2), 2) << "at (" << x << ", " << y << ")";
    };
    for (int y = 0; y < int(6 * scale); ++y) check(int(10 * scale), y);
    for (int x = 0; x < int(6 * scale); ++x) check(x, int(14 * scale));
  }
}

TEST(GlesBackend, SkipsCommandsThatAreNotFinite) {
  const DisplayList list = testing::commands_that_are_not_finite();
  const Image cairo = draw_cairo(list, 40, 40, 1, Color::WHITE);
  const Image gles = draw_gles(list, 40, 40, 1, Color::WHITE, true);
  const Comparison c = compare(cairo, gles, nullptr, false, EDGE_TOLERANCE);
  EXPECT_LE(c.worst, EDGE_TOLERANCE) << c.report();
  EXPECT_EQ(gles.pixels[25 * 40 + 25], 0xFFFF0000u);
}

// Paths whose ends meet or that hold a lone move: a translucent ring
// stroked as a whole turn of arc after a move (its round caps meet where it
// starts), and a move with nothing after it, which draws nothing.
TEST(GlesBackend, PathsWhoseEndsMeetOrThatOnlyMove) {
  DisplayList list;
  Renderer r(list);
  using geometry::LineCap;
  using geometry::LineJoin;
  const float pi = 3.14159265f;
  for (int i = 0; i < 4; ++i) {
    const Point c{12 + 24 * float(i), 14};
    const float radius = 4.5f + float(i);
    const float from = -pi / 2 + float(i) * 0.7f;
    geometry::Frame f(Rectangle{0, 0, 120, 30});
    f.stroke(geometry::Path().move_to({c.x + radius * std::cos(from), c.y + radius * std::sin(from)})
                 .arc(c, radius, from, from + 2 * pi),
             geometry::Stroke{}.with_color(Color{1, 0.5f, 0.2f, 0.6f}).with_width(1.5f).with_cap(LineCap::Round)
                 .with_join(LineJoin::Round));
    f.stroke(geometry::Path().move_to({c.x, 26}), geometry::Stroke{}.with_width(3).with_cap(LineCap::Round));
    r.draw_geometry(f.into_geometry());
  }
  for (float scale : {1.0f, 1.25f, 2.0f}) {
    SCOPED_TRACE(scale);
    const int w = int(120 * scale), h = int(30 * scale);
    const Image cairo = draw_cairo(list, w, h, scale, Color::BLACK);
    const Image gles = draw_gles(list, w, h, scale, Color::BLACK, true);
    write_images("rings@" + std::to_string(int(scale * 100)), cairo, gles);
    const Comparison c = compare(cairo, gles, nullptr, false, EDGE_TOLERANCE);
    EXPECT_LE(c.worst, 2 * EDGE_TOLERANCE) << c.report();
  }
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

// A driver that cannot compile a shader: the back end says so before the
// first frame (the window then draws on the CPU) and draws nothing.
TEST(GlesBackend, AShaderThatDoesNotCompileIsReported) {
  std::string why;
  auto o = gles::Offscreen::create(testing::fonts(), why);
  ASSERT_TRUE(o) << why;
  gles::Gl broken = o->context().gl();
  broken.GetShaderiv = [](GLuint, GLenum name, GLint* value) { *value = name == GL_COMPILE_STATUS ? GL_FALSE : 0; };
  gles::Backend backend(broken, testing::fonts());
  EXPECT_FALSE(backend.ok());
  EXPECT_NE(backend.error().find("a shader did not compile"), std::string::npos) << backend.error();
  EXPECT_FALSE(backend.render(testing::primitives_sheet(), 64, 64, 1, Color::BLACK));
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
