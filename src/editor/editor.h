#pragma once
// The instrument's editor, as the plug-in object asks for it. The window opens
// only when the host asks for it; making the editor starts nothing graphical.

#include <array>
#include <atomic>
#include <memory>

#include "framework/core/editor.h"
#include "src/plugin.h"

namespace tolvanel::editor {

// The zoom choices of the window, as factors of its 1100 x 700 logical pixels.
inline constexpr std::array<float, 5> kZoomChoices{0.5f, 0.75f, 0.9f, 1.0f, 1.25f};

// What the editor application is built from each time its window opens.
struct EditorData {
  std::shared_ptr<params::TolvanelParams> params;
  std::shared_ptr<NoteQueue> note_queue;
  std::shared_ptr<fernhook::OscBuffer> scope;
  std::shared_ptr<SourceSnapshot> mod_source_snapshot;
  std::shared_ptr<SumSnapshot> mod_sum_snapshot;
  std::shared_ptr<RotorSnapshot> rotor_snapshot;
};

// The persisted zoom, when above 0, becomes the window's scale factor now; the
// window takes it again each time it opens, so a zoom that a state load brings
// later still reaches it. Answers null when no editor can be made.
std::unique_ptr<framework::Editor> create_editor(EditorData data,
                                                 std::shared_ptr<framework::EditorWindowState> window_state,
                                                 std::shared_ptr<std::atomic<bool>> refresh);

}  // namespace tolvanel::editor
