/*
 * Turns raw pointer events into handle gestures for point-handle displays. handle_drag reads one
 * event against the display's handle points and a HandleDragState, and reports a press, drag,
 * release, double click or hover change. A hit is found in two stages: hit_handle finds the first
 * handle within HANDLE_GRAB_RADIUS, then nearest_handle carries that hit on over the later
 * handles. Once a press sets the dragged index, it outranks the hover until a release clears it;
 * handle_active and handle_interaction read that same state for drawing and the cursor shape.
 */
#include "palewick/widgets/handle_drag.h"

#include <cmath>
#include <numbers>

#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

float distance(toolkit::Point a, toolkit::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Optional equality: two empties are equal, an empty never equals an index, and two indices
// compare by value, so moving straight from one handle to another counts as a change.
bool same_hover(const std::optional<std::size_t>& a, const std::optional<std::size_t>& b) { return a == b; }

// Sets the hover; reports a change.
std::optional<HandleEvent> set_hover(HandleDragState& state, std::optional<std::size_t> hover) {
  // An unchanged hover yields no event, so repeated moves over the same handle ask for no redraw.
  if (same_hover(state.hovered, hover)) return std::nullopt;
  state.hovered = hover;
  return HandleEvent{HandleEvent::Kind::HoverChanged};
}

}  // namespace

HandleHit nearest_handle(std::span<const toolkit::Point> handles, std::size_t start, HandleHit best,
                         toolkit::Point cursor) {
  for (std::size_t i = start; i < handles.size(); ++i) {
    const float d = distance(handles[i], cursor);
    // The strict < keeps the earlier handle on a tie. For handles at distances 4, 4 and 3, index 0
    // is the first hit, index 1 ties and is skipped, and index 2 wins at 3.
    if (d <= HANDLE_GRAB_RADIUS && d < best.distance) best = {i, d};
  }
  return best;
}

std::optional<HandleHit> hit_handle(std::span<const toolkit::Point> handles, toolkit::Point cursor) {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const float d = distance(handles[i], cursor);
    // A NaN distance fails <=, so a NaN cursor hits nothing and the function returns none.
    if (d <= HANDLE_GRAB_RADIUS) return nearest_handle(handles, i + 1, {i, d}, cursor);
  }
  return std::nullopt;
}

std::optional<HandleEvent> handle_drag(HandleDragState& state, const toolkit::Event& event, toolkit::Cursor cursor,
                                       toolkit::Rectangle bounds, std::span<const toolkit::Point> handles,
                                       bool press_captured) {
  using Kind = HandleEvent::Kind;
  // A release ends the drag wherever the cursor is, even where the window
  // lost sight of it: a drag must never outlive the button.
  if (toolkit::is_left_release(event)) {
    // std::exchange clears the drag and hands back its old value in one step, so a second release
    // finds nothing and reports nothing.
    const std::optional<std::size_t> dragged = std::exchange(state.dragged, std::nullopt);
    if (!dragged) return std::nullopt;
    return HandleEvent{Kind::Released, *dragged};
  }
  if (toolkit::event_as<toolkit::mouse::CursorLeft>(event)) {
    // While a drag runs, leaving the window changes no state; otherwise the hover is cleared, and
    // a change is reported only if there was one.
    return state.dragged ? std::nullopt : set_hover(state, std::nullopt);
  }
  const std::optional<toolkit::Point> at = cursor.position();
  // Moves and presses need a position; without one the event is dropped and the state is left as
  // it was.
  if (!at) return std::nullopt;

  if (toolkit::is_cursor_move(event)) {
    // A drag reports every move with the index it began on and skips the hit test, so the handle
    // follows the cursor past the bounds and over other handles.
    if (state.dragged) return HandleEvent{Kind::Dragged, *state.dragged, *at};
    const std::optional<HandleHit> hit = hit_handle(handles, *at);
    return set_hover(state, hit && bounds.contains(*at) ? std::optional(hit->index) : std::nullopt);
  }
  if (toolkit::is_left_press(event)) {
    // A press another widget already took leaves the state untouched, including last_click.
    if (press_captured) return std::nullopt;
    const std::optional<HandleHit> hit = hit_handle(handles, *at);
    if (!hit) return std::nullopt;
    // Only presses that hit a handle reach Click::make, so a press on empty space never counts
    // toward a double click.
    state.last_click = toolkit::mouse::Click::make(*at, toolkit::mouse::Button::Left, state.last_click);
    if (state.last_click->is_double()) {
      // A double click clears any drag instead of starting one.
      state.dragged.reset();
      return HandleEvent{Kind::DoubleClicked, hit->index};
    }
    state.dragged = hit->index;
    return HandleEvent{Kind::Pressed, hit->index};
  }
  return std::nullopt;
}

bool handle_active(const HandleDragState& state, std::size_t index) {
  // While a drag runs, only the dragged handle is lit, whatever is hovered.
  return state.dragged ? *state.dragged == index : state.hovered == index;
}

toolkit::Interaction handle_interaction(const HandleDragState& state) {
  if (state.dragged) return toolkit::Interaction::Grabbing;
  if (state.hovered) return toolkit::Interaction::Grab;
  return toolkit::Interaction::None;
}

void draw_handle(toolkit::render::Renderer& r, toolkit::Point at, Color colour, bool active) {
  // A full circle (0 to 2π) of radius 11 drawn around the enlarged dot.
  if (active) stroke_arc(r, colour.with_alpha(0.55f), at.x, at.y, 11, 0, 2 * std::numbers::pi_v<float>, 1.5f);
  fill_disc(r, colour, at.x, at.y, active ? 6.5f : 5.0f);
}

}  // namespace palewick::widgets
