#pragma once
// The editor's recurring surfaces, painted straight into the renderer from a
// widget's draw: a recessed well, a raised (button-like) surface, a pressed
// one, the dark screen of the displays, rounded fills, discs and hairlines.
//
// All share one lighting: light from above, a 1-px highlight just under a
// recessed shape, a soft shadow under a raised one. Every painter adds quads
// to the frame being drawn, in the current layer and translation; nothing is
// cached and nothing allocates. Gradients run from the top edge (offset 0) to
// the bottom edge (offset 1); an alpha argument multiplies the alpha of every
// colour the painter uses.

#include "palewick/palette.h"
#include "toolkit/core/geometry.h"
#include "toolkit/render/display_list.h"

namespace palewick {

using toolkit::Rectangle;
using toolkit::render::Renderer;

// One quad with the radius on every corner, filled, no border, no shadow.
void fill_rounded(Renderer& r, Rectangle bounds, Color colour, float radius);
// The disc of radius `radius` around (cx, cy).
void fill_disc(Renderer& r, Color colour, float cx, float cy, float radius);
// A 1-px hairline centred on y (covering y - 0.5 .. y + 0.5), from x over `width`.
void fill_hline(Renderer& r, Color colour, float x, float y, float width);
// A 1-px hairline centred on x, from y over `height`.
void fill_vline(Renderer& r, Color colour, float x, float y, float height);

// A shadow about 3 px deep under the top edge: black at 0.55 x alpha fading
// out by 3 px (by half the height on shapes lower than 6 px).
void paint_inner_shadow(Renderer& r, Rectangle bounds, float radius, float alpha);
// A recessed trough: TRACK_DARK, the inner shadow, and a faint light line
// directly under the bottom edge between the corners.
void paint_well(Renderer& r, Rectangle bounds, float radius, float alpha);
// A surface standing out: the gradient from `top` to `bottom` with a drop
// shadow, and a sheen of one light pixel at the top and one dark at the bottom.
void paint_raised(Renderer& r, Rectangle bounds, float radius, Color top, Color bottom, float alpha);
// A surface pushed in: the raised gradient upside down under the inner shadow.
void paint_pressed(Renderer& r, Rectangle bounds, float radius, Color top, Color bottom, float alpha);
// The dark background of the live displays and plots: WELL framed in
// WELL_EDGE, the inner shadow inside the frame, a highlight under the bottom.
void paint_screen(Renderer& r, Rectangle bounds);

}  // namespace palewick
