#pragma once
// Curves and the areas under them on the live displays, drawn in pieces a
// few dozen pixels wide.
//
// A response sampled once per pixel column is one long path of short steps,
// and the Cairo rasteriser's cost grows far faster than the path's length:
// in pieces the same curve costs a fraction. A piece is also small enough for
// the back end to keep rasterised, so the parts of a display that stand
// still from frame to frame (a grid, the ends of a sweep, a finished tail)
// are only copied. The pieces of a stroke share their end points, so the
// line runs on through the joints.

#include <vector>

#include "palewick/palette.h"
#include "toolkit/core/geometry.h"
#include "toolkit/render/display_list.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {

// The widest piece, in pixels: small enough for the back end's cache at
// every zoom and UI scale.
inline constexpr float CURVE_PIECE = 48;

// The runs of `points` (in x order) whose x spans at most `piece` each; each
// run starts with the last point of the one before it. `overlap` runs
// start that many points earlier still. Fewer than two points give one run.
std::vector<std::vector<toolkit::Point>> curve_pieces(const std::vector<toolkit::Point>& points,
                                                      float piece = CURVE_PIECE, std::size_t overlap = 0);

// stroke_polyline over each piece.
void stroke_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour, float width);

// stroke_curve with each piece a graph (below): where a piece is not kept
// rasterised, the back end draws it at the cost of the pixels it covers.
// `points` go in x order.
void stroke_graph_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour,
                        float width);

// fill_to_baseline under each piece. Translucent colours only where the
// alpha is low: two pieces meeting inside a pixel each cover part of it, and
// a strong colour shows that seam. An opaque colour can take an `overlap` of
// the points of one column (2 for a staircase of bars), which draws each
// joint's column in both pieces and so leaves no seam.
void fill_under_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, float base_y,
                      Color colour, std::size_t overlap = 0);

// Curves that move every frame go whole, as graphs (Path::graph_to): the
// back ends draw those column by column, at a cost that follows the pixels
// they cover and not the steepness of their lines, and the moving part of a
// frame is one change.

// Adds the stroke through `points` (x never decreasing), round-capped and
// round-joined, to `frame`.
void stroke_graph(toolkit::geometry::Frame& frame, const std::vector<toolkit::Point>& points, Color colour,
                  float width);

// Adds the area between `points` (x never decreasing) and the line at
// `base_y`, on either side of it, to `frame`: fill_to_baseline as a graph.
void fill_graph_to_baseline(toolkit::geometry::Frame& frame, const std::vector<toolkit::Point>& points, float base_y,
                            Color tint);

// A curve that moves as its knob turns, stroked as one graph: `points` go in
// x order. Nothing for fewer than two points.
void stroke_moving_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, Color colour,
                         float width);

// A response that moves as its knob turns, drawn as one graph: the tint
// between it and `base_y`, then its stroke. Nothing for fewer than two points.
void draw_moving_curve(toolkit::render::Renderer& r, const std::vector<toolkit::Point>& points, float base_y,
                       Color tint, Color colour, float width);

// Adds a tint under `points` to `frame`: under each point a column `column`
// px wide from the point down to `base_y`, as one staircase. Columns under
// half a pixel are left out.
void fill_columns_under(toolkit::geometry::Frame& frame, const std::vector<toolkit::Point>& points, float base_y,
                        float column, Color tint);

}  // namespace palewick::widgets
