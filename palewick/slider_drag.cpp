/*
 * Does the drag arithmetic for sliders. A press opens the gesture and either jumps to the track
 * position or anchors a fine drag. Each move goes through set_param_normalized, which appends only
 * real changes. Fine moves build on the anchor's value rather than the track position. Leaving
 * fine mode folds the value reached into grab_offset, so plain dragging continues without a jump.
 * Moves do nothing until a press has opened the gesture.
 */
#include "palewick/slider_drag.h"

#include <algorithm>
#include <cmath>

namespace palewick {
namespace {

// A fine step: a tenth of the range per track length.
constexpr float kFineShare = 0.1f;

// One move along `axis`: the direction in which the cursor raises the value.
void drag_to(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
             toolkit::Point cursor, float position, float track_length, toolkit::Vector axis) {
  if (!drag.dragging()) return;
  float value;
  if (fine) {
    // Fine mode switched on mid-drag anchors here, at the cursor and the current unmodulated
    // value, so the first fine move has zero delta.
    if (!drag.fine_anchor) drag.fine_anchor = SliderDrag::FineAnchor{cursor, param.unmodulated_normalized_value()};
    SliderDrag::FineAnchor& anchor = *drag.fine_anchor;
    const toolkit::Vector moved = cursor - anchor.cursor;
    // The delta is the projection on the axis: with a vertical direction of -1, moving the cursor
    // up 20 px gives moved.y -20 and a delta of +20.
    const float delta = moved.x * axis.x + moved.y * axis.y;
    anchor.cursor = cursor;
    // Example: a delta of 50 on a 200 px track raises the value by 50 × 0.1 / 200 = 0.025.
    const float increment = track_length > 0.0f ? delta * kFineShare / track_length : 0.0f;
    value = std::clamp(anchor.normalized + increment, 0.0f, 1.0f);
    // The anchor keeps the clamped value, so pushing past an end and coming back turns the value
    // around at once.
    anchor.normalized = value;
  } else {
    // If fine mode was just released, its value goes into grab_offset before the plain position is
    // used.
    end_fine_drag(drag, position);
    value = std::clamp(position + drag.grab_offset, 0.0f, 1.0f);
  }
  set_param_normalized(out, param, value);
}

}  // namespace

void slider_press(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
                  toolkit::Point cursor, float position) {
  drag.gesture.begin(out, {&param});
  // Every press clears any offset and anchor left from an earlier drag.
  drag.grab_offset = 0.0f;
  drag.fine_anchor.reset();
  if (fine) {
    // A fine press sends no value, so the parameter stays where it was until the cursor moves.
    drag.fine_anchor = SliderDrag::FineAnchor{cursor, param.unmodulated_normalized_value()};
  } else {
    set_param_normalized(out, param, position);
  }
}

void slider_drag_vertical(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
                          toolkit::Point cursor, float position, float track_length, float direction) {
  drag_to(drag, out, param, fine, cursor, position, track_length, {0.0f, direction});
}

void slider_drag_horizontal(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
                            toolkit::Point cursor, float position, float track_length) {
  drag_to(drag, out, param, fine, cursor, position, track_length, {1.0f, 0.0f});
}

void end_fine_drag(SliderDrag& drag, float position) {
  if (!drag.fine_anchor) return;
  // Example: a fine drag reached 0.62 with the cursor at track position 0.50. The offset becomes
  // 0.12, so the next plain move reads 0.50 + 0.12 = 0.62 with no jump.
  drag.grab_offset = drag.fine_anchor->normalized - position;
  drag.fine_anchor.reset();
}

}  // namespace palewick
