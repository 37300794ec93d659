// The tessellator's meshes hold as much coverage as the shapes have area:
// the fringe ramps across each edge from full to none, so over a straight
// edge it adds outside what it takes inside, and a stroke or fill that
// covered a pixel twice, left a gap or lost a cap would show in the sum.
#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/render/tessellator.h"

namespace toolkit::render::tess {
namespace {

constexpr float PI = 3.14159265358979f;

// The integral of the interpolated coverage over every triangle.
double coverage(const Mesh& m) {
  double sum = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]], &c = m.vertices[m.indices[i + 2]];
    const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    sum += area * (a.coverage + b.coverage + c.coverage) / 3;
  }
  return sum;
}

Mesh stroked(const geometry::Path& path, geometry::Stroke style, float scale = 1) {
  std::vector<Polyline> lines;
  flatten(path, Transform{{0, 0}, scale}, lines);
  Mesh m;
  stroke(lines, style, style.width * scale, scale, m);
  return m;
}

TEST(Tessellator, StrokesCoverTheirArea) {
  using geometry::LineCap;
  using geometry::LineJoin;
  using geometry::Path;
  using geometry::Stroke;
  const Path line = Path::line({10, 10}, {50, 10});
  const Path slanted = Path::line({10.3f, 10.7f}, {41.1f, 33.9f});  // 38.8 long
  const Path corner = Path().move_to({10, 10}).line_to({30, 10}).line_to({30, 30});
  struct Case {
    const char* name;
    Path path;
    Stroke style;
    double area;
    double tolerance = 0.01;  // relative; a small circle's fringe holds a few per cent more than its area
  };
  const Case cases[] = {
      {"butt", line, Stroke{}.with_width(4), 40 * 4},
      {"square", line, Stroke{}.with_width(4).with_cap(LineCap::Square), 44 * 4},
      {"round", line, Stroke{}.with_width(4).with_cap(LineCap::Round), 40 * 4 + PI * 4},
      {"slanted", slanted, Stroke{}.with_width(3), 38.79 * 3},
      {"hairline", line, Stroke{}.with_width(0.5f), 40 * 0.5},
      {"dashed", line, Stroke{}.with_width(2).with_dash({6, 4}), 4 * 6 * 2},
      {"dash offset", line, Stroke{}.with_width(2).with_dash({6, 4}, 3), (3 + 6 + 6 + 6 + 3) * 2},
      {"zero-length round dashes", line, Stroke{}.with_width(2).with_cap(LineCap::Round).with_dash({0, 5}),
       8 * PI, 0.05},  // dots at 0, 5, ..., 35
      {"miter", corner, Stroke{}.with_width(4).with_join(LineJoin::Miter), 156 + 4},
      {"bevel", corner, Stroke{}.with_width(4).with_join(LineJoin::Bevel), 156 + 2},
      {"round join", corner, Stroke{}.with_width(4).with_join(LineJoin::Round), 156 + PI},
      {"arc", Path().arc({50, 50}, 20, 0, PI / 2), Stroke{}.with_width(2), PI / 2 * 20 * 2},
      {"circle", Path().circle({50, 50}, 20), Stroke{}.with_width(3), 2 * PI * 20 * 3},
      {"closed square", Path().rectangle({10, 10}, {20, 20}), Stroke{}.with_width(2), 22 * 22 - 18 * 18},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(coverage(stroked(c.path, c.style)), c.area, c.tolerance * c.area + 0.3) << c.name;
  }
  // The zoom scales the width with the path.
  EXPECT_NEAR(coverage(stroked(line, Stroke{}.with_width(2), 1.25f)), 40 * 2 * 1.25 * 1.25, 1.0);
}

TEST(Tessellator, ConvexFillsAreDrawnDirectlyAndOthersThroughTheStencil) {
  auto filled = [](const geometry::Path& p) {
    std::vector<Polyline> contours;
    flatten(p, Transform{}, contours);
    FillMesh m;
    fill(contours, geometry::FillRule::NonZero, m);
    return m;
  };
  const FillMesh rect = filled(geometry::Path().rectangle({10, 10}, {20, 30}));
  EXPECT_FALSE(rect.needs_stencil());
  EXPECT_NEAR(coverage(rect.direct), 600, 1);
  const FillMesh disc = filled(geometry::Path().circle({50, 50}, 10));
  EXPECT_NEAR(coverage(disc.direct), PI * 100, 1.5);
  // Two discs apart are still drawn directly; a ring, an L and a star are not.
  EXPECT_FALSE(filled(geometry::Path().circle({20, 20}, 5).circle({50, 20}, 5)).needs_stencil());
  const FillMesh ring = filled(geometry::Path().circle({50, 50}, 10).circle({50, 50}, 5));
  EXPECT_TRUE(ring.needs_stencil());
  EXPECT_FALSE(ring.fringe_inside.empty());
  EXPECT_TRUE(filled(geometry::Path()
                         .move_to({0, 0})
                         .line_to({20, 0})
                         .line_to({20, 5})
                         .line_to({5, 5})
                         .line_to({5, 20})
                         .line_to({0, 20})
                         .close())
                  .needs_stencil());
  // Nothing to fill: a line, a point, a path with a coordinate that is not finite.
  EXPECT_TRUE(filled(geometry::Path::line({0, 0}, {10, 10})).direct.empty());
  EXPECT_TRUE(filled(geometry::Path().circle({std::nanf(""), 0}, 3)).direct.empty());
}

TEST(Tessellator, FlattensAsCairoBuildsPaths) {
  std::vector<Polyline> lines;
  // An arc joins the current point with a line; after a close the next line
  // starts where the closed sub-path began; a circle is a sub-path of its own.
  flatten(geometry::Path()
              .move_to({0, 0})
              .arc({20, 0}, 10, PI, 2 * PI)
              .close()
              .line_to({5, 5})
              .circle({50, 50}, 3),
          Transform{{1, 2}, 2}, lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].closed);
  auto near = [](Point a, Point b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; };
  EXPECT_TRUE(near(lines[0].points[0], {2, 4}));
  EXPECT_TRUE(near(lines[0].points[1], {22, 4}));  // the arc's start, (10, 0) moved and scaled
  EXPECT_TRUE(near(lines[1].points[0], {2, 4}));   // back at the start of the closed sub-path
  EXPECT_FALSE(lines[1].closed);
  EXPECT_TRUE(lines[2].closed);
  // An arc whose end lies before its start runs on clockwise past a full turn's worth.
  lines.clear();
  flatten(geometry::Path().arc({0, 0}, 10, 1, 0.5f), Transform{}, lines);
  ASSERT_EQ(lines.size(), 1u);
  const Point last = lines[0].points.back();
  EXPECT_NEAR(last.x, 10 * std::cos(0.5f), 1e-3);
  EXPECT_NEAR(last.y, 10 * std::sin(0.5f), 1e-3);
  EXPECT_GT(lines[0].points.size(), 30u);  // almost a full circle
}

}  // namespace
}  // namespace toolkit::render::tess
