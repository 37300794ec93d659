#pragma once
// An edit gesture a widget holds open from a press to its release: the
// parameters it began, so that the gesture always ends on exactly those.
//
// A widget keeps one in its tree state and calls begin() at the press and
// end() at the release. Two things can come between them, and both are
// answered here rather than in every widget:
// - what the widget shows changes under the drag (a delay synced by
//   automation loses its echo handle, so the handle indices shift): the End
//   still goes to the parameters that were begun, and holds() tells the
//   widget whether its drag still acts on them;
// - the widget leaves the view in the middle of the drag (a page switch, a
//   model switch that brings another layout): its state is dropped with the
//   gesture open, and the destructor hands the Ends to the thread's list of
//   abandoned ends. A widget of the same type may also take the place and
//   the state of the one that held the gesture, bound to other parameters:
//   its diff then abandons the gesture (abandon()) on the same rebuild. The
//   editor takes that list right after every rebuild of its view and
//   dispatches it, so the host sees every gesture end:
//
//     // asked by the runtime after each rebuild:
//     if (palewick::has_abandoned_gesture_ends()) return GuiMessage{EndAbandonedInput{}};
//     // in its update:
//     for (const ParamEdit& e : palewick::take_abandoned_gesture_ends()) end_if_open(e.param);

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "palewick/param_edit.h"

namespace palewick {

// The parameters one gesture moves, in the order it begins and ends them.
class GestureParams {
 public:
  static constexpr std::size_t kMax = 2;

  GestureParams() = default;
  // Parameters past kMax are left out.
  GestureParams(std::initializer_list<const framework::Param*> params);

  std::span<const framework::Param* const> list() const { return {params_.data(), count_}; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<const framework::Param*, kMax> params_{};
  std::size_t count_ = 0;
};

class OpenGesture {
 public:
  OpenGesture() = default;
  OpenGesture(OpenGesture&& other) noexcept;
  OpenGesture& operator=(OpenGesture&& other) noexcept;
  OpenGesture(const OpenGesture&) = delete;
  OpenGesture& operator=(const OpenGesture&) = delete;
  // A gesture still open is abandoned: its Ends go to the thread's list.
  ~OpenGesture();

  // Ends a gesture still open, then appends a Begin for each parameter, in order.
  void begin(std::vector<ParamEdit>& out, const GestureParams& params);
  // Appends an End for each parameter begun, in order, and closes the gesture;
  // nothing when none is open.
  void end(std::vector<ParamEdit>& out);

  // Hands the Ends of a gesture still open to the thread's list of abandoned
  // ends, as the destructor does, and closes it.
  void abandon();
  // What a widget's diff calls: abandons an open gesture that did not begin
  // exactly these parameters (the rebuilt widget edits others now); answers
  // whether it did, for the widget to drop its drag with it.
  bool abandon_unless(const GestureParams& params);

  bool is_open() const { return count_ > 0; }
  // Whether the open gesture began exactly these parameters, in this order.
  bool holds(const GestureParams& params) const;

 private:
  std::array<ParamRef, GestureParams::kMax> params_{};
  std::size_t count_ = 0;
};

// Whether abandoned Ends wait on this thread.
bool has_abandoned_gesture_ends();
// The abandoned Ends of this thread, in the order their gestures were dropped, handed over.
std::vector<ParamEdit> take_abandoned_gesture_ends();

}  // namespace palewick
