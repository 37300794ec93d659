#pragma once

#include <memory>

#include "framework/core/editor.h"

namespace tolvanel::editor {

inline constexpr double kWindowWidth = 1100.0;
inline constexpr double kWindowHeight = 700.0;

// A new editor-window state: 1100 x 700 logical pixels at scale 1, not open.
inline std::shared_ptr<framework::EditorWindowState> default_editor_state() {
  return std::make_shared<framework::EditorWindowState>(kWindowWidth, kWindowHeight, 1.0f);
}

}  // namespace tolvanel::editor
