// Every shot of the widget gallery through both back ends, at zoom 1 and
// 1.25: the OpenGL ES image against the Cairo one, pixel by pixel, with the
// same tolerances as the toolkit's own views (toolkit/render_compare.h, and
// the tolerances explained in gles_backend_test.cpp). One line per widget
// reports its worst pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "palewick/palette.h"
#include "tools/gallery/gallery.h"
#include "toolkit/render_compare.h"

namespace tolvanel::gallery {
namespace {

using namespace toolkit::render::side_by_side;

// Shots are small and mostly edges: an eighth of their pixels may differ by
// more than EDGE_TOLERANCE (the chorus display's four triangle traces are
// little else but slanted edges, which a one-pixel fringe covers by up to a
// tenth less or more than an exact area rasteriser), the anti-aliasing of a
// curve's or a ring's edge where it meets a clip or another curve by up to
// WORST (a few pixels of the filter and delay displays come closest).
constexpr int EDGE_TOLERANCE = 8;
constexpr double MOST = 0.875;
constexpr int WORST = 128;
constexpr int TEXT_BLURRED_TOLERANCE = 64;

TEST(GalleryOnTheGpu, EveryShotAsCairoDrawsIt) {
  for (const Entry& entry : entries()) {
    int worst = 0, text_worst = 0;
    size_t pixels = 0, over = 0;
    for (const Shot& shot : entry.shots()) {
      for (float zoom : {1.0f, 1.25f}) {
        SCOPED_TRACE(std::string(entry.name) + ": " + shot.caption + " at zoom " + std::to_string(zoom));
        const int w = int(std::ceil(shot.bounds.right() * zoom)) + 2, h = int(std::ceil(shot.bounds.bottom() * zoom)) + 2;
        const Image cairo = draw_cairo(shot.list, w, h, zoom, palewick::WINDOW_BG);
        const Image gles = draw_gles(shot.list, w, h, zoom, palewick::WINDOW_BG, true);
        write_images(std::string(entry.name) + "-" + shot.caption + "@" + std::to_string(int(zoom * 100)), cairo, gles);
        const std::vector<uint8_t> mask = text_mask(shot.list, w, h, zoom);
        const Comparison shapes = compare(cairo, gles, &mask, false, EDGE_TOLERANCE);
        EXPECT_LE(shapes.worst, WORST) << shapes.report();
        EXPECT_GE(double(shapes.counted - shapes.over), MOST * double(shapes.counted)) << shapes.report();
        const Comparison text = compare(cairo, gles, &mask, true, TEXT_BLURRED_TOLERANCE, 2);
        EXPECT_LE(text.worst, TEXT_BLURRED_TOLERANCE) << text.report();
        worst = std::max(worst, shapes.worst);
        text_worst = std::max(text_worst, text.worst);
        pixels += shapes.counted;
        over += shapes.over;
      }
    }
    std::printf("[ %s ] worst %d away from text (%zu of %zu pixels over %d), text averaged %d\n", entry.name, worst,
                over, pixels, EDGE_TOLERANCE, text_worst);
  }
}

}  // namespace
}  // namespace tolvanel::gallery
