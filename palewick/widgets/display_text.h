#pragma once
// The small texts of the live displays: axis labels, captions, legends and
// notes, one line each in "Geist Mono" 9, clipped to the display so that a
// display too small for them never writes over its neighbours.
//
//   const toolkit::Rectangle clip = display_text_clip(bounds, viewport);
//   draw_display_text(r, "now", toolkit::HAlign::Right, TEXT_MUTED, plot.right(), y, clip);

#include <string_view>

#include "palewick/palette.h"
#include "palewick/widgets/display.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/render/display_list.h"

namespace palewick::widgets {

// Where a display's texts may show: its bounds, within the viewport.
toolkit::Rectangle display_text_clip(toolkit::Rectangle bounds, toolkit::Rectangle viewport);

// One line anchored at (x, y): x its left edge, centre or right edge by
// `align`, y its vertical centre.
void draw_display_text(toolkit::render::Renderer& r, std::string_view text, toolkit::HAlign align, Color colour,
                       float x, float y, toolkit::Rectangle clip);

// The same over a dark plate (the screen's colour, nearly opaque, 3 px
// around the text's estimated width), for a legend that curves run under.
void draw_display_legend(toolkit::render::Renderer& r, std::string_view text, toolkit::HAlign align, Color colour,
                         float x, float y, toolkit::Rectangle clip);

// The estimated width of a display text (canvas text_width at its size).
float display_text_width(std::string_view text);

}  // namespace palewick::widgets
