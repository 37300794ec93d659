/*
 * Turns widget input into ParamEdit messages and hands them to the host context. The widget-side
 * helpers append edits to a message list, and they append a value only when the snapped plain
 * value would differ from the unmodulated current value; for sync divisions, they compare the
 * division index instead. The editor later passes each edit to dispatch_param_edit, which maps it
 * onto the context's begin, set and end calls. Each Set these helpers append carries the
 * normalized form of the value they compared, not the raw input.
 */
#include "palewick/param_edit.h"

#include <cmath>

#include "framework/params/range.h"

namespace palewick {
namespace {

// A NaN on either side counts as a change.
bool same_plain(float a, float b) { return a == b; }

}  // namespace

void dispatch_param_edit(framework::GuiContext& context, const ParamEdit& edit) {
  switch (edit.tag) {
    case ParamEdit::Tag::Begin:
      context.begin_set_parameter(edit.param);
      break;
    case ParamEdit::Tag::Set:
      context.set_parameter_normalized(edit.param, edit.normalized);
      break;
    case ParamEdit::Tag::End:
      context.end_set_parameter(edit.param);
      break;
    // SetOnce issues the whole begin, set and end sequence itself, so one message is a complete
    // gesture for the host.
    case ParamEdit::Tag::SetOnce:
      context.begin_set_parameter(edit.param);
      context.set_parameter_normalized(edit.param, edit.normalized);
      context.end_set_parameter(edit.param);
      break;
  }
}

void apply_param_changes(framework::GuiContext& context, std::vector<ParamAssignment> changes) {
  for (const ParamAssignment& change : changes) {
    // Each entry becomes its own gesture, in vector order. Nothing is compared with the current
    // value, so an unchanged entry is still sent.
    dispatch_param_edit(context, ParamEdit::set_once(change.param, change.normalized));
  }
}

void append_set_once(std::vector<ParamEdit>& out, const std::vector<ParamAssignment>& changes) {
  for (const ParamAssignment& change : changes) out.push_back(ParamEdit::set_once(change.param, change.normalized));
}

float snapped_plain(const framework::Param& param, float normalized) {
  // Clamping comes first, so input past either end lands on that end of the range, e.g. 1.3
  // behaves as 1. Snapping applies only when the step is positive.
  const float plain = param.preview_plain(framework::clamp01(normalized));
  return param.step() > 0.0f ? param.snap(plain) : plain;
}

void set_param_normalized(std::vector<ParamEdit>& out, const framework::Param& param, float normalized) {
  // A NaN input appends nothing, while a NaN current value below counts as a change.
  if (std::isnan(normalized)) return;
  const float plain = snapped_plain(param, normalized);
  // The comparison is made in plain units after snapping, so a drag that stays within one step of
  // a stepped parameter appends nothing.
  if (same_plain(plain, param.unmodulated_plain_value())) return;
  out.push_back(ParamEdit::set(ParamRef::of(param), param.preview_normalized(plain)));
}

void reset_param(std::vector<ParamEdit>& out, const framework::Param& param) {
  const ParamRef ref = ParamRef::of(param);
  // Begin and End are appended unconditionally, so a reset of a parameter already at its default
  // still sends an empty gesture.
  out.push_back(ParamEdit::begin(ref));
  // The default goes through normalize, then plain, then snap, so the target lies on the same grid
  // a drag would produce and compares like one.
  const float target = snapped_plain(param, param.preview_normalized(param.default_plain_value()));
  if (!same_plain(target, param.unmodulated_plain_value())) {
    out.push_back(ParamEdit::set(ref, param.preview_normalized(target)));
  }
  out.push_back(ParamEdit::end(ref));
}

std::int32_t index_of(const framework::Param& param, float normalized) {
  // The plain value is cast straight to int32, which truncates toward zero.
  return std::int32_t(param.preview_plain(normalized));
}

float normalized_of(const framework::Param& param, std::int32_t index) { return param.preview_normalized(float(index)); }

// Anything outside 1..12 collapses to 0, e.g. 13 or -1 both count as off.
std::int32_t division_of(std::int32_t index) { return (index >= 1 && index <= 12) ? index : 0; }

void set_sync_division(std::vector<ParamEdit>& out, const framework::Param& param, float normalized) {
  const std::int32_t wanted = division_of(index_of(param, normalized));
  const std::int32_t current = division_of(std::int32_t(param.unmodulated_plain_value()));
  // Both sides go through division_of, so a stored index of 15 and a wanted index of 0 compare
  // equal and send nothing.
  if (wanted == current) return;
  out.push_back(ParamEdit::set(ParamRef::of(param), normalized_of(param, wanted)));
}

void reset_sync_division(std::vector<ParamEdit>& out, const framework::Param& param) {
  const ParamRef ref = ParamRef::of(param);
  out.push_back(ParamEdit::begin(ref));
  const std::int32_t d = division_of(std::int32_t(param.default_plain_value()));
  // The default division is mapped to normalized and back, so the target is the division that
  // position actually selects.
  const std::int32_t target = division_of(index_of(param, normalized_of(param, d)));
  if (target != division_of(std::int32_t(param.unmodulated_plain_value()))) {
    out.push_back(ParamEdit::set(ref, normalized_of(param, target)));
  }
  out.push_back(ParamEdit::end(ref));
}

}  // namespace palewick
