/*
 * Paints the editor's shared surfaces by pushing rounded quads into the renderer, each built by
 * `shape` with a transparent zero-width border that carries only the corner radius. Recessed
 * painters stack a base fill, then `paint_inner_shadow`'s top-edge gradient, and for the well and
 * the screen a 1-px highlight strip starting at the bottom edge. The raised painter adds a drop
 * shadow and a two-ended sheen. Later quads land over earlier ones, so the order of the calls in
 * each painter sets the layering.
 */
#include "palewick/painters.h"

#include <algorithm>

namespace palewick {
namespace {

using toolkit::Gradient;
using toolkit::Radius;
using toolkit::render::Border;
using toolkit::render::Quad;
using toolkit::render::Shadow;

constexpr Color kHighlight{1, 1, 1, 0.07f};  // the light line under recessed shapes, the sheen's top
constexpr Color kSheenBottom{0, 0, 0, 0.28f};

// The border is only a carrier for the radius: transparent and zero wide, so nothing is stroked.
Quad shape(Rectangle bounds, Radius radius, Shadow shadow = {}) {
  return Quad{bounds, Border{Color::TRANSPARENT, 0, radius}, shadow};
}

}  // namespace

void fill_rounded(Renderer& r, Rectangle bounds, Color colour, float radius) {
  r.fill_quad(shape(bounds, radius), colour);
}

void fill_disc(Renderer& r, Color colour, float cx, float cy, float radius) {
  r.fill_quad(shape({cx - radius, cy - radius, 2 * radius, 2 * radius}, radius), colour);
}

void fill_hline(Renderer& r, Color colour, float x, float y, float width) {
  r.fill_quad(shape({x, y - 0.5f, width, 1}, 0), colour);
}

void fill_vline(Renderer& r, Color colour, float x, float y, float height) {
  r.fill_quad(shape({x - 0.5f, y, 1, height}, 0), colour);
}

void paint_inner_shadow(Renderer& r, Rectangle bounds, float radius, float alpha) {
  // The gradient offset where the shadow has faded, meaning 3 px as a fraction of the height,
  // capped at half. The height floor of 1 avoids dividing by zero. Height 30 gives 0.1 (3 px);
  // height 4 gives 0.75, capped to 0.5 (2 px).
  const float fade = std::min(3.0f / std::max(bounds.height, 1.0f), 0.5f);
  Gradient g;
  g.add_stop(0, Color{0, 0, 0, 0.55f * alpha}).add_stop(fade, Color::TRANSPARENT);
  r.fill_quad(shape(bounds, radius), g);
}

void paint_well(Renderer& r, Rectangle bounds, float radius, float alpha) {
  r.fill_quad(shape(bounds, radius), TRACK_DARK.scale_alpha(alpha));
  paint_inner_shadow(r, bounds, radius, alpha);
  // Keeps the highlight clear of the rounded corners. Clamping to half the width and flooring the
  // length at 0 stops it going negative: width 10 with radius 8 gives inset 5 and a strip 0 wide.
  const float inset = std::min(radius, bounds.width / 2);
  r.fill_quad(shape({bounds.x + inset, bounds.bottom(), std::max(bounds.width - 2 * inset, 0.0f), 1}, 0),
              kHighlight.scale_alpha(alpha));
}

void paint_raised(Renderer& r, Rectangle bounds, float radius, Color top, Color bottom, float alpha) {
  const Shadow shadow{SHADOW_TINT.scale_alpha(alpha), {0, 1}, 2};
  r.fill_quad(shape(bounds, radius, shadow), Gradient::vertical(top.scale_alpha(alpha), bottom.scale_alpha(alpha)));
  // One pixel of light at the top and one of shade at the bottom; the clear
  // middle keeps each end's own colour, so neither greys the other.
  const float f = 1.0f / std::max(bounds.height, 2.0f);
  Gradient sheen;
  // With the height floored at 2, f is at most 0.5, so the stops stay ordered. Height 20 gives
  // stops 0, 0.05, 0.95 and 1.
  sheen.add_stop(0, kHighlight.scale_alpha(alpha))
      .add_stop(std::min(f, 1.0f), kHighlight.with_alpha(0))
      .add_stop(std::clamp(1.0f - f, 0.0f, 1.0f), kSheenBottom.with_alpha(0))
      .add_stop(1, kSheenBottom.scale_alpha(alpha));
  r.fill_quad(shape(bounds, radius), sheen);
}

void paint_pressed(Renderer& r, Rectangle bounds, float radius, Color top, Color bottom, float alpha) {
  r.fill_quad(shape(bounds, radius), Gradient::vertical(bottom.scale_alpha(alpha), top.scale_alpha(alpha)));
  paint_inner_shadow(r, bounds, radius, alpha);
}

void paint_screen(Renderer& r, Rectangle bounds) {
  // A 1-px WELL_EDGE border with radius 4. The shadow below is inset by that pixel with radius 3
  // so it stays inside the frame. The highlight is inset by 4 so it clears the corners.
  r.fill_quad(Quad{bounds, Border{WELL_EDGE, 1, 4}, {}}, WELL);
  paint_inner_shadow(r,
                     {bounds.x + 1, bounds.y + 1, std::max(bounds.width - 2, 0.0f), std::max(bounds.height - 2, 0.0f)},
                     3, 1);
  r.fill_quad(shape({bounds.x + 4, bounds.bottom(), std::max(bounds.width - 8, 0.0f), 1}, 0), kHighlight);
}

}  // namespace palewick
