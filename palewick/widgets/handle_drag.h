#pragma once
// Point handles on a live display: the dots a user drags to set the
// parameters they stand for (the filter's cutoff and resonance, the delay's
// echo and loop points, the reverb's pre-delay, the rotary's microphones).
//
// A handle display keeps a HandleDragState in its tree state, computes its
// handle points from its values on every event and every draw, and answers
// each event with update_handles, which runs handle_drag over those points and
// turns what it reports into parameter edits:
//
//   const auto result = update_handles(s.drag, event, cursor, bounds, handles, shell,
//       [&](std::size_t i) { return GestureParams{&time_param, &feedback_param}; },
//       [&](std::size_t i, Point p, std::vector<ParamEdit>& out) { set_param_normalized(out, ...); });
//
// draw_handle paints a handle in the same state, so the hit test and the
// drawn dot read the same points and cannot drift apart.
//
// A press grabs the nearest handle within 10 px of the cursor even outside
// the display's bounds (a resonant peak lifts the filter's handle above its
// plot), unless a widget before the display already captured the press. The
// hover, and with it the grab cursor, needs the cursor inside the bounds.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "palewick/gesture.h"
#include "palewick/palette.h"
#include "toolkit/core/click.h"
#include "toolkit/core/cursor.h"
#include "toolkit/core/event.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/widget.h"
#include "toolkit/render/display_list.h"

namespace palewick::widgets {

// How far from its point a handle can be grabbed.
inline constexpr float HANDLE_GRAB_RADIUS = 10.0f;

struct HandleDragState {
  std::optional<std::size_t> dragged;  // the handle being dragged
  std::optional<std::size_t> hovered;  // the handle under the cursor while nothing is dragged
  std::optional<toolkit::mouse::Click> last_click;
  OpenGesture gesture;                 // the parameters the drag began
};

// What handle_drag reports for one event.
struct HandleEvent {
  enum class Kind : std::uint8_t {
    Pressed,        // a drag of `index` begins
    DoubleClicked,  // a double click on `index`; no drag begins
    Dragged,        // the cursor moved to `point` while `index` is dragged
    Released,       // the drag of `index` ended
    HoverChanged,   // the hovered handle appeared, went or changed
  };
  Kind kind = Kind::HoverChanged;
  std::size_t index = 0;
  toolkit::Point point;
};

struct HandleHit {
  std::size_t index = 0;
  float distance = 0;
};

// The hit test: the first handle within 10 px of the cursor, replaced by every
// later one strictly nearer; equal distances keep the earlier handle. None
// when no handle is within 10 px (or the cursor is NaN).
std::optional<HandleHit> hit_handle(std::span<const toolkit::Point> handles, toolkit::Point cursor);
// The search step after a first hit: carries `best` on over the handles from
// `start`, keeping the earlier one at equal distances.
HandleHit nearest_handle(std::span<const toolkit::Point> handles, std::size_t start, HandleHit best,
                         toolkit::Point cursor);

// One event of a handle display. `bounds` is the display's whole rectangle
// (not the plot); `handles` are in window coordinates and in the display's own
// order; `press_captured` says whether a widget before the display captured
// the event. Mouse and touch count alike; a press and a hover need the cursor,
// a release is taken wherever the cursor is, and a cursor that leaves the
// window clears the hover.
std::optional<HandleEvent> handle_drag(HandleDragState& state, const toolkit::Event& event, toolkit::Cursor cursor,
                                       toolkit::Rectangle bounds, std::span<const toolkit::Point> handles,
                                       bool press_captured);

// Whether handle `index` is drawn lit: dragged, or hovered with nothing dragged.
bool handle_active(const HandleDragState& state, std::size_t index);

// The cursor of a handle display: the closed hand while a handle is dragged,
// the open hand while one is hovered, else none.
toolkit::Interaction handle_interaction(const HandleDragState& state);

// A handle as the filter, delay and reverb displays draw it: a dot of radius
// 5 in `colour`; lit, a dot of 6.5 inside a ring of radius 11, width 1.5, at
// alpha 0.55.
void draw_handle(toolkit::render::Renderer& r, toolkit::Point at, Color colour, bool active);

// Runs handle_drag and answers the event as every handle display does.
// Pressed begins a gesture on params_of(i), Dragged hands the point to `drag`
// (only while the drag still acts on the parameters it began: handles that
// shifted under the drag send nothing), Released ends the gesture,
// DoubleClicked resets params_of(i); each of these captures the event and asks
// for a redraw. HoverChanged only asks for a redraw.
//   params_of: (std::size_t index) -> GestureParams
//   drag: (std::size_t index, toolkit::Point cursor, std::vector<ParamEdit>& out) -> void
// Answers what handle_drag reported, for a display to add its own part (an
// anchor taken at the press).
template <class ParamsOf, class Drag>
std::optional<HandleEvent> update_handles(HandleDragState& state, const toolkit::Event& event, toolkit::Cursor cursor,
                                          toolkit::Rectangle bounds, std::span<const toolkit::Point> handles,
                                          toolkit::Shell<ParamEdit>& shell, ParamsOf&& params_of, Drag&& drag) {
  const std::optional<HandleEvent> e = handle_drag(state, event, cursor, bounds, handles, shell.is_event_captured());
  if (!e) return e;
  shell.request_redraw();
  if (e->kind == HandleEvent::Kind::HoverChanged) return e;
  shell.capture_event();
  std::vector<ParamEdit>& out = shell.messages();
  switch (e->kind) {
    case HandleEvent::Kind::Pressed:
      state.gesture.begin(out, params_of(e->index));
      break;
    case HandleEvent::Kind::Dragged:
      if (state.gesture.holds(params_of(e->index))) drag(e->index, e->point, out);
      break;
    case HandleEvent::Kind::Released:
      state.gesture.end(out);
      break;
    case HandleEvent::Kind::DoubleClicked: {
      state.gesture.end(out);  // a drag whose release never came
      const GestureParams params = params_of(e->index);
      for (const framework::Param* p : params.list()) reset_param(out, *p);
      break;
    }
    case HandleEvent::Kind::HoverChanged:
      break;
  }
  return e;
}

}  // namespace palewick::widgets
