#pragma once
// Where a drawing command can put pixels: a rectangle (logical pixels, in the
// coordinates the command is drawn in) that holds every pixel it touches,
// antialiasing aside (a back end adds a device pixel round it). Damage
// tracking and the back ends' culling share these, so both agree on what a
// command covers. Commands that draw nothing give an empty rectangle.
#include "toolkit/render/display_list.h"

namespace toolkit::render {

// The rounded shape and its shadow.
Rectangle quad_extents(const cmd::Quad& q);
// Every finite path's points and arcs, grown by its stroke (wider where joins are mitred).
Rectangle geometry_extents(const geometry::GeometryData& g);
// The box the text's lines take, from the anchor, the alignment and the
// measured size (widest line, all lines' height), as the back end places them.
Rectangle text_box(const cmd::Text& t, Size measured);
// The glyphs' reach: the box grown by the text size (accents, descenders), within the clip.
Rectangle text_extents(const cmd::Text& t, Size measured);

}  // namespace toolkit::render
