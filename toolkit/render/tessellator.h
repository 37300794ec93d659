#pragma once
// Turns paths into anti-aliased triangles for a GPU back end. Everything
// happens in device pixels: a path is flattened with the transformation
// applied, and every outline edge gets a fringe one device pixel wide across
// which coverage falls from full to none, so a straight edge shows the same
// coverage as an exact area rasteriser gives it.
//
// A stroke is one mesh whose pieces (segments, joins, caps) share their
// corners, so it covers a pixel once except where the line crosses itself;
// a translucent stroke is drawn through the stencil so that even there each
// pixel is touched once. Convex fills are a
// fan with a fringe around it; any other fill is a stencil fan, a fringe strip
// whose coverage depends on which side of the edge a pixel lies, and a cover
// rectangle.
#include <cstdint>
#include <vector>

#include "toolkit/core/geometry.h"
#include "toolkit/render/geometry.h"

namespace toolkit::render::tess {

// device = (local + offset) * scale
struct Transform {
  Vector offset;
  float scale = 1;
  Point apply(Point p) const { return {(p.x + offset.x) * scale, (p.y + offset.y) * scale}; }
};

struct Vertex {
  float x, y;
  float coverage;  // 0..1
};

// Triangles over a shared vertex list.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;

  void clear() {
    vertices.clear();
    indices.clear();
  }
  bool empty() const { return indices.empty(); }
  uint32_t add(float x, float y, float c) {
    vertices.push_back({x, y, c});
    return uint32_t(vertices.size() - 1);
  }
  void triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
};

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

// The sub-paths of a path as polylines in device pixels, arcs flattened to
// within `tolerance` device pixels. A path with a coordinate that is not
// finite gives nothing.
void flatten(const geometry::Path& path, const Transform& t, std::vector<Polyline>& out, float tolerance = 0.03f);

// Strokes polylines in device pixels; width, dashes and dash offset are in
// device pixels too (already scaled). The miter limit is the ratio of miter
// length to line width above which a miter join becomes a bevel.
void stroke(const std::vector<Polyline>& lines, const geometry::Stroke& style, float width, float dash_scale, Mesh& out,
            float miter_limit = 10, float tolerance = 0.03f);

struct FillMesh {
  // Convex (and disjoint) contours: drawn as they are.
  Mesh direct;
  // Anything else, through the stencil: the fans that count the winding, and
  // the fringe strip along every edge twice, once with the coverage a pixel
  // inside the fill has at that distance from the edge and once with the
  // coverage of a pixel outside; the stencil picks the copy. `bounds` is what
  // the cover rectangle spans.
  Mesh fan;
  Mesh fringe_inside, fringe_outside;
  Rectangle bounds;  // device pixels, fringe included
  void clear() {
    direct.clear();
    fan.clear();
    fringe_inside.clear();
    fringe_outside.clear();
    bounds = {};
  }
  bool needs_stencil() const { return !fan.empty(); }
};

// Fills closed contours (every sub-path is closed for filling) by the rule.
void fill(const std::vector<Polyline>& contours, geometry::FillRule rule, FillMesh& out);

}  // namespace toolkit::render::tess
