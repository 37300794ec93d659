#pragma once
// Sizes of the editor, which all scale with one UI scale factor.

#include "framework/core/editor.h"

namespace palewick {

// A scale above 0 becomes the window's scale factor; 0, negative and NaN leave it.
inline void scale_factor_guard(framework::EditorWindowState& window_state, float scale) {
  if (scale > 0.0f) window_state.scale.store(scale, std::memory_order_relaxed);
}

}  // namespace palewick
