// The glyph cache: a kept mask, copied to its pen's whole pixel, holds the
// pixels Cairo gives the glyph's outline filled at the pen itself, at every
// quarter of a pixel and zoom; and the cache keeps within its budget.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/toolkit.h"
#include "toolkit/text/font_registry.h"
#include "toolkit/text/font_system.h"
#include "toolkit/text/glyph_masks.h"

namespace toolkit::text {
namespace {

// This owns a Cairo font-options object set for gray anti-aliasing, slight hinting and unhinted
// metrics. The same object goes both to GlyphMasks and to the reference fill, so the two draw
// under the same options.
struct Options {
  Options() : options(cairo_font_options_create()) {
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  }
  ~Options() { cairo_font_options_destroy(options); }
  cairo_font_options_t* options;
};

// The 160-pixel square leaves room around the pen at (40, 100) for the glyphs at 11 px, up to zoom
// 2.
constexpr int SIDE = 160;

// The glyph's outline filled by Cairo with its pen at (x, y) device pixels.
std::vector<uint8_t> filled(const Options& o, const Face& face, float size, double scale, uint32_t id, double x,
                            double y) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, SIDE, SIDE);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  cairo_set_font_options(cr, o.options);
  // Scaling the context means the pen must be given in user units: at scale 1.25, a pen at 40.25
  // device pixels becomes 32.2.
  cairo_scale(cr, scale, scale);
  cairo_set_font_face(cr, face.cairo_face);
  cairo_set_font_size(cr, size);
  const cairo_glyph_t g{id, x / scale, y / scale};
  cairo_glyph_path(cr, &g, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The surface is flushed before its data is read directly, and rows are then copied one by one
  // because the stride may be wider than SIDE.
  cairo_surface_flush(s);
  std::vector<uint8_t> out(size_t(SIDE * SIDE));
  for (int r = 0; r < SIDE; ++r)
    std::memcpy(out.data() + r * SIDE, cairo_image_surface_get_data(s) + r * cairo_image_surface_get_stride(s), SIDE);
  cairo_surface_destroy(s);
  return out;
}

TEST(GlyphMasks, AKeptMaskIsTheOutlineFilledAtItsPen) {
  Options o;
  GlyphMasks masks(o.options);
  const Shaped& shaped = testing::fonts().shape("Hg@%j", {}, 11);
  const text::Run& run = shaped.lines.at(0).runs.at(0);
  const Face& face = FontRegistry::instance().face(run.face);
  ASSERT_TRUE(face.outlines);
  for (const double scale : {1.0, 1.25, 2.0})
    for (const Glyph& g : run.glyphs)
      for (int quarter = 0; quarter < 4; ++quarter) {
        const int px = 40, py = 100;
        // The reference pen sits at px + quarter/4; for example, quarter 3 puts it at 40.75.
        const auto expected = filled(o, face, 11, scale, g.id, px + quarter / 4.0, py);
        const GlyphMask* m = masks.find(run.face, 11, scale, g.id, quarter);
        ASSERT_NE(m, nullptr);
        std::vector<uint8_t> put(size_t(SIDE * SIDE));
        for (int r = 0; r < m->height; ++r)
          for (int c = 0; c < m->width; ++c)
            put[size_t((py + m->top + r) * SIDE + px + m->left + c)] = m->coverage[r * m->width + c];
        EXPECT_EQ(put, expected) << "glyph " << g.id << " at scale " << scale << ", quarter " << quarter;
      }
}

TEST(GlyphMasks, TheCacheKeepsWithinItsBudget) {
  Options o;
  GlyphMasks masks(o.options);
  const Shaped& shaped = testing::fonts().shape("MW@#", {}, 11);
  const text::Run& run = shaped.lines.at(0).runs.at(0);
  size_t asked = 0;
  // Each glyph is asked for at every size from 64 to MAX_EM and at every quarter, and asked counts
  // these requests so they can be compared with what the cache keeps.
  for (int size = 64; size <= GlyphMasks::MAX_EM; ++size)
    for (const Glyph& g : run.glyphs)
      for (int quarter = 0; quarter < 4; ++quarter, ++asked)
        ASSERT_NE(masks.find(run.face, float(size), 1, g.id, quarter), nullptr);
  EXPECT_LE(masks.bytes(), GlyphMasks::BYTES);
  EXPECT_LT(masks.size(), asked) << "nothing was evicted: the case proves nothing";
  // MAX_EM + 1 is one size past the largest that is kept, so find must return null.
  EXPECT_EQ(masks.find(run.face, GlyphMasks::MAX_EM + 1, 1, run.glyphs[0].id, 0), nullptr) << "too large to keep";
}

}  // namespace
}  // namespace toolkit::text
