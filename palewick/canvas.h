#pragma once
// Lines, arcs and small labels drawn straight into the renderer by the
// custom-drawn widgets and the live displays; the companions of the surface
// painters. Every stroke is one path with round caps and joins on a one-off
// geometry frame opened around it (its box grown by the stroke width), so the
// frame's bounds say where the stroke can reach.
//
//   stroke_polyline(r, std::move(points), ACCENT, 1.75f);
//   draw_label(r, "1k", GEIST_MONO_MEDIUM, toolkit::HAlign::Left, TEXT_MUTED, 9, x + 2, y, viewport);

#include <string_view>
#include <vector>

#include "palewick/palette.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/render/display_list.h"

namespace palewick {

using toolkit::Point;
using toolkit::Rectangle;
using toolkit::render::Renderer;

// One open path through the points in order; an empty list draws nothing.
void stroke_polyline(Renderer& r, std::vector<Point> points, Color colour, float width);
// Several open paths on one geometry frame, each in its own colour, drawn in
// list order: lines that share a stretch of the screen (the voices of the
// chorus over one span of time) are one drawing for the back end, which it
// rasterises, keeps and copies once rather than once a line. Lines without
// points are left out.
struct ColouredPolyline {
  std::vector<Point> points;
  Color colour;
};
void stroke_polylines(Renderer& r, const std::vector<ColouredPolyline>& lines, float width);
// A full circle of 48 straight segments through (cx + radius cos a, cy + radius sin a).
void stroke_polyline_closed(Renderer& r, Point centre, float radius, Color colour, float width);
// A circular arc from the smaller of the two angles to the larger. Angles are
// radians clockwise from 12 o'clock: 0 points up, pi/2 right.
void stroke_arc(Renderer& r, Color colour, float cx, float cy, float radius, float start, float end, float width);
void stroke_line(Renderer& r, Color colour, float x1, float y1, float x2, float y2, float width);
// One quad over the bounds: square corners, no border, no shadow.
void fill_rect(Renderer& r, Rectangle bounds, Color colour);
// The area between a curve and the horizontal line at `base_y`, filled as one
// shape: the tint under (or, where the curve dips below the line, over) a
// response curve. Fewer than two points fill nothing.
void fill_to_baseline(Renderer& r, const std::vector<Point>& points, float base_y, Color colour);

// One line of text anchored at (x, y): x is its left edge, centre or right
// edge by `align`, y its vertical centre. No wrapping, whatever its length;
// line height 1.3; clipped to `clip`.
void draw_label(Renderer& r, std::string_view text, toolkit::Font font, toolkit::HAlign align, Color colour,
                float size, float x, float y, Rectangle clip);

// The estimated width of a text: characters (Unicode scalar values) x size x 0.6.
float text_width(std::string_view text, float size);

}  // namespace palewick
