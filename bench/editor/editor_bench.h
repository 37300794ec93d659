#pragma once
// What the editor benchmarks share: the editor's view of a plug-in, the CPU
// time clocks they read around a frame, and a frame recorded, compared and
// painted with Cairo as the window does it.

#include <cairo.h>
#include <time.h>

#include "palewick/palette.h"
#include "src/editor/gui.h"
#include "src/plugin.h"
#include "toolkit/core/event.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/runtime/application.h"
#include "toolkit/text/font_system.h"

namespace bench {

// A clock's time (CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID), in ms.
inline double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// What the editor reads of `plugin`, as the instrument hands it over.
inline tolvanel::editor::EditorData editor_data(const tolvanel::TolvanelPlugin& plugin) {
  return {plugin.parameter_block(), plugin.note_queue(), plugin.scope(), plugin.mod_source_snapshot(),
          plugin.mod_sum_snapshot(), plugin.rotor_snapshot()};
}

// One frame as the window records it: the refresh (a pointer move the widgets
// do not see as one), the view drawn into `damage`'s next list and compared
// with the last one, all of it damaged if `whole`. Answers the list.
template <class Gui>
const toolkit::render::DisplayList& record_frame(toolkit::Runtime<Gui>& rt, toolkit::render::FrameDamage& damage,
                                                 toolkit::text::FontSystem& fonts, float zoom, int width, int height,
                                                 bool whole) {
  rt.dispatch(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
  toolkit::render::DisplayList& list = damage.begin_frame();
  rt.draw(list, {});
  if (whole) damage.invalidate();
  damage.finish_frame(fonts, zoom, width, height);
  return damage.frame();
}

// Paints what `damage` says changed in `list` into the image `surface`: the
// whole list after an invalidation, else only the damaged rectangles.
inline void paint_damage(toolkit::render::CairoBackend& backend, cairo_surface_t* surface,
                         const toolkit::render::DisplayList& list, const toolkit::render::FrameDamage& damage,
                         float zoom) {
  if (!damage.whole() && damage.rects().empty()) return;
  cairo_t* cr = backend.context(surface);
  if (damage.whole()) backend.render(list, cr, zoom, palewick::WINDOW_BG);
  else backend.render(list, cr, zoom, palewick::WINDOW_BG, damage.rects());
  cairo_surface_flush(surface);
}

// The device pixels the damaged rectangles cover.
inline double damaged_pixels(const toolkit::render::FrameDamage& damage) {
  double pixels = 0;
  for (const auto& r : damage.rects()) pixels += double(r.width) * r.height;
  return pixels;
}

}  // namespace bench
