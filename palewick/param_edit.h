#pragma once
// The one message every parameter widget emits, how the editor hands it to the
// host, and the helpers that emit an edit only when it would really change the
// parameter.
//
// No widget writes a parameter. A knob drag appends Begin, Sets and End to the
// message list of the event; the editor's update passes each edit to
// dispatch_param_edit, which tells the host through the editor context:
//
//   set_param_normalized(shell.messages(), param, drag.value);   // in Widget::update
//   dispatch_param_edit(context, edit);                          // in the editor's update
//
// Widgets read parameters through framework::Param: they show the modulated
// value and start every edit from, and compare every new value with, the
// unmodulated one.

#include <cstdint>
#include <vector>

#include "framework/core/editor.h"
#include "framework/params/param.h"
#include "toolkit/core/view_key.h"
#include "toolkit/core/widget.h"

namespace palewick {

using framework::ParamAssignment;
using framework::ParamRef;

// One step of a user gesture on one parameter: 24 bytes, copied freely.
struct ParamEdit {
  enum class Tag : std::uint32_t {
    Begin = 0,    // a gesture starts
    Set = 1,      // inside a gesture: the new normalized value
    End = 2,      // the gesture ends
    SetOnce = 3,  // begin, set and end in one message
  };
  Tag tag = Tag::Begin;
  float normalized = 0.0f;  // 0..1; meaningful for Set and SetOnce only
  ParamRef param;

  static ParamEdit begin(ParamRef p) { return {Tag::Begin, 0.0f, p}; }
  static ParamEdit set(ParamRef p, float normalized) { return {Tag::Set, normalized, p}; }
  static ParamEdit end(ParamRef p) { return {Tag::End, 0.0f, p}; }
  static ParamEdit set_once(ParamRef p, float normalized) { return {Tag::SetOnce, normalized, p}; }

  friend bool operator==(const ParamEdit& a, const ParamEdit& b) {
    return a.tag == b.tag && a.normalized == b.normalized && a.param.kind == b.param.kind &&
           a.param.param == b.param.param;
  }
};
static_assert(sizeof(ParamEdit) == 24);

// What a widget shows of a parameter, for the key of a memoised view
// (toolkit::lazy): its value with and without modulation.
inline void add_view_key(toolkit::ViewKey& key, const framework::Param& param) {
  key.add(param.normalized_value()).add(param.unmodulated_normalized_value());
}

// ---- The editor's side -------------------------------------------------------

// Begin, Set and End become the context's gesture calls; SetOnce becomes all three.
void dispatch_param_edit(framework::GuiContext& context, const ParamEdit& edit);

// Several changes that belong together (a preset load, a model switch, a chain
// reorder, a modulation route): for each entry in order a begin, the set of
// its value and an end, so the host sees one gesture per parameter.
void apply_param_changes(framework::GuiContext& context, std::vector<ParamAssignment> changes);

// A widget that emits a list of assignments emits one SetOnce per entry, in order.
void append_set_once(std::vector<ParamEdit>& out, const std::vector<ParamAssignment>& changes);

// ---- Float parameters ---------------------------------------------------------
// `normalized` is clamped to 0..1 before use. The Sets carry the normalized form
// of the snapped plain value, never the raw input.

// The plain value a normalized value gives: through the range, snapped to the
// step when the parameter has one.
float snapped_plain(const framework::Param& param, float normalized);

// Appends a Set only when the snapped plain value differs from the unmodulated
// plain value (a NaN current value counts as different; a NaN input sends nothing).
void set_param_normalized(std::vector<ParamEdit>& out, const framework::Param& param, float normalized);
inline void set_param_normalized(toolkit::Shell<ParamEdit>& shell, const framework::Param& param, float normalized) {
  set_param_normalized(shell.messages(), param, normalized);
}

// Begin, a Set to the default only when the parameter is not already there, End.
void reset_param(std::vector<ParamEdit>& out, const framework::Param& param);
inline void reset_param(toolkit::Shell<ParamEdit>& shell, const framework::Param& param) {
  reset_param(shell.messages(), param);
}

// ---- Integer, choice and switch parameters -----------------------------------
// The parameter object's own conversions, named for indices.

// The index a normalized value selects: min + the nearest integer to
// normalized x (max - min), halves away from zero; NaN selects the minimum.
std::int32_t index_of(const framework::Param& param, float normalized);
// The normalized value of an index: (index - min) / (max - min), clamped to
// 0..1; 0 for a parameter with a single value.
float normalized_of(const framework::Param& param, std::int32_t index);

// ---- Tempo-sync divisions (a choice of 13: 0 "off", 1..12 the divisions) -----

// The division an index stands for: the index itself when it is 1..12, else 0.
std::int32_t division_of(std::int32_t index);

// Appends a Set only when the division `normalized` selects differs from the
// current (unmodulated) one.
void set_sync_division(std::vector<ParamEdit>& out, const framework::Param& param, float normalized);
// Begin, a Set to the default division when the current one differs, End.
void reset_sync_division(std::vector<ParamEdit>& out, const framework::Param& param);

}  // namespace palewick
