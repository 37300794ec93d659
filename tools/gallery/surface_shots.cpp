// The surface painters side by side, as the widgets use them.

#include "palewick/canvas.h"
#include "palewick/painters.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using namespace palewick;

// Records into the shot's own draw list through a Renderer and returns the shot, with bounds at
// the origin and the given size. Taking a plain function pointer means only captureless lambdas
// can be passed.
Shot painting(std::string caption, toolkit::Size size, void (*paint)(Renderer&, Rectangle)) {
  Shot shot{std::move(caption), {0, 0, size.width, size.height}, {}};
  Renderer r(shot.list);
  paint(r, shot.bounds);
  return shot;
}

}  // namespace

std::vector<Shot> surface_shots() {
  std::vector<Shot> shots;
  shots.push_back(painting("well", {120, 28}, [](Renderer& r, Rectangle b) { paint_well(r, b, 8, 1); }));
  shots.push_back(painting("raised", {120, 28}, [](Renderer& r, Rectangle b) {
    // Takes 3 px off the height, so a 28 px canvas gives a 25 px raised body with room beneath it.
    paint_raised(r, {b.x, b.y, b.width, b.height - 3}, 6, RAISED_TOP, RAISED_BOTTOM, 1);
  }));
  shots.push_back(painting("raised, lifted", {120, 28}, [](Renderer& r, Rectangle b) {
    // Both gradient ends are moved 8% toward white.
    paint_raised(r, {b.x, b.y, b.width, b.height - 3}, 6, lerp_color(RAISED_TOP, Color::WHITE, 0.08f),
                 lerp_color(RAISED_BOTTOM, Color::WHITE, 0.08f), 1);
  }));
  shots.push_back(painting("pressed", {120, 28}, [](Renderer& r, Rectangle b) {
    // Unlike the raised shots, the pressed one uses the full 28 px height.
    paint_pressed(r, b, 6, RAISED_TOP, RAISED_BOTTOM, 1);
  }));
  shots.push_back(painting("raised at 0.4", {120, 28}, [](Renderer& r, Rectangle b) {
    // Same as the plain raised shot except the last argument, 0.4 instead of 1.
    paint_raised(r, {b.x, b.y, b.width, b.height - 3}, 6, RAISED_TOP, RAISED_BOTTOM, 0.4f);
  }));
  shots.push_back(painting("screen", {160, 60}, [](Renderer& r, Rectangle b) {
    // The screen takes the height less 1 px, 59 of 60.
    paint_screen(r, {b.x, b.y, b.width, b.height - 1});
    fill_hline(r, SURFACE, b.x + 8, b.y + 20, b.width - 16);
    // The vertical line starts 8 px down and is 60 - 17 = 43 px long, ending at y 51.
    fill_vline(r, LINE, b.x + 60, b.y + 8, b.height - 17);
    fill_disc(r, ACCENT, b.x + 60, b.y + 20, 4);
    // An arc of radius 18 from -2.356 to 2.356 radians, about ±3π/4, centred at (120, 30).
    stroke_arc(r, MID, b.x + 120, b.y + 30, 18, -2.356f, 2.356f, 3);
    stroke_line(r, TEXT, b.x + 8, b.y + 48, b.x + 100, b.y + 36, 1.5f);
    draw_label(r, "1k", GEIST_MONO_MEDIUM, toolkit::HAlign::Left, TEXT_MUTED, 9, b.x + 62, b.y + 45, b);
  }));
  return shots;
}

}  // namespace tolvanel::gallery
