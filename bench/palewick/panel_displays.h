#pragma once
// What the palewick benchmarks share: the place of a display on the effect
// panel of the 1100 x 700 window, the clock of the animated displays (a
// sixtieth of a second on at every frame, as in a window drawing 60 frames a
// second), the flanger display at the panel's settings, and a display's
// frame as the window makes it.
//
//   next_frame_instant();
//   view = sweeping_flanger(++frame, turning);  // the view rebuilt for every frame
//   draw_in_panel(*view, tree, fonts, renderer);

#include <chrono>
#include <memory>

#include "palewick/widgets/flanger_view.h"
#include "toolkit/core/geometry.h"
#include "toolkit/text/font_system.h"

namespace palewick::bench {

// The panel's width less the 280 px XY pad and its 12 px gap, the pad column's height.
inline const toolkit::Rectangle kPanelSlot{8, 40, 452, 360};

inline toolkit::Instant& frame_instant() {
  static toolkit::Instant now{};
  return now;
}
inline toolkit::Instant frame_now() { return frame_instant(); }
inline void next_frame_instant() { frame_instant() += std::chrono::microseconds(16667); }

// The comb of a 2 ms sweep around 3 ms, feedback 0.6 damped at 8 kHz, half
// wet, on the frame clock; `turning`, the feedback changes every frame.
inline std::unique_ptr<palewick::widgets::FlangerView> sweeping_flanger(int frame, bool turning) {
  auto v = std::make_unique<palewick::widgets::FlangerView>();
  v->clock(&frame_now);
  v->depth_ms = 2;
  v->delay_ms = 3;
  v->feedback = turning ? 0.4f + 0.001f * float(frame % 400) : 0.6f;
  v->damp_hz = 8000;
  v->mix = 0.5f;
  return v;
}

// Brings `tree` up to date with `view`, made afresh, lays the view out in the
// panel's slot and draws it into `r`, as the window does.
inline void draw_in_panel(toolkit::Widget<ParamEdit>& view, toolkit::Tree& tree, toolkit::text::FontSystem& fonts,
                          toolkit::render::Renderer& r) {
  toolkit::diff_tree(tree, view);
  toolkit::Node node = view.layout(tree, fonts, toolkit::Limits{{0, 0}, kPanelSlot.size()});
  node.move_to(kPanelSlot.position());
  node.finalize();
  view.draw(tree, r, toolkit::DrawStyle{}, node, toolkit::Cursor::unavailable(), {0, 0, 1100, 700});
}

}  // namespace palewick::bench
