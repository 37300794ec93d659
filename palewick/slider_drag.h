#pragma once
// The drag arithmetic the two parameter sliders share: a press jumps the value
// to the cursor, or with fine mode (Shift) anchors the drag where the value is;
// a fine drag moves a tenth of the range per track length; leaving fine mode
// mid-drag continues from the value reached instead of jumping to the cursor.
//
// The slider computes the normalized track position under the cursor and calls
//   slider_press(state.drag, shell.messages(), param, shift, cursor, position);
//   slider_drag_vertical(state.drag, shell.messages(), param, shift, cursor, position, travel, -1);

#include <optional>
#include <vector>

#include "framework/params/param.h"
#include "palewick/gesture.h"
#include "palewick/param_edit.h"
#include "toolkit/core/geometry.h"

namespace palewick {

// The drag part of a slider's persistent state.
struct SliderDrag {
  struct FineAnchor {
    toolkit::Point cursor;  // where the cursor was at the last fine step
    float normalized = 0;   // the value reached there
  };
  std::optional<FineAnchor> fine_anchor;  // only while fine mode is on during a drag
  float grab_offset = 0;                  // added to the track position in plain dragging
  OpenGesture gesture;                    // open from the press until the slider's release

  bool dragging() const { return gesture.is_open(); }
};

// A press on the track: begins the gesture (appends Begin); without fine mode the value jumps to
// `position` (a Set only if the snapped plain value changes); with fine mode
// the drag anchors at the cursor and the parameter's unmodulated value, and
// nothing more is sent.
void slider_press(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
                  toolkit::Point cursor, float position);

// One cursor move while dragging (nothing otherwise). `direction` is +1 when
// the value grows downwards, -1 for a track whose top is the maximum. A
// `track_length` that is not positive makes a fine move change nothing.
void slider_drag_vertical(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
                          toolkit::Point cursor, float position, float track_length, float direction);
void slider_drag_horizontal(SliderDrag& drag, std::vector<ParamEdit>& out, const framework::Param& param, bool fine,
                            toolkit::Point cursor, float position, float track_length);

// Fine mode switched off while dragging: the grab offset takes up the distance
// between the value reached and `position`, and the anchor is dropped.
void end_fine_drag(SliderDrag& drag, float position);

}  // namespace palewick
