#pragma once
// Applying a list of parameter changes (a preset load, a model switch, a chain
// reorder) as the host sees an editor make them: each entry one gesture.

#include <vector>

#include "framework/core/editor.h"
#include "framework/params/param.h"

namespace tolvanel::editor {

// For each entry in order: a gesture begin, the set of its normalized value and
// the gesture end. Nothing is returned and nothing fails.
inline void apply_param_changes(framework::GuiContext& context, std::vector<framework::ParamAssignment> changes) {
  for (const framework::ParamAssignment& change : changes) {
    context.begin_set_parameter(change.param);
    context.set_parameter_normalized(change.param, change.normalized);
    context.end_set_parameter(change.param);
  }
}

}  // namespace tolvanel::editor
