/*
 * Builds editors over the plug-in's shared state and reuses one window state for every window.
 */
#include "src/instrument.h"

#include "src/editor/editor.h"
#include "src/editor/window_state.h"

namespace tolvanel {

TolvanelInstrument::TolvanelInstrument() : window_state_(editor::default_editor_state()) {}

std::unique_ptr<framework::Editor> TolvanelInstrument::editor(std::shared_ptr<framework::BackgroundTasks> tasks) {
  // The background task handle is released here, and the editor is built without it.
  tasks.reset();
  return editor::create_editor(
      {parameter_block(), note_queue(), scope(), mod_source_snapshot(), mod_sum_snapshot(), rotor_snapshot()},
      window_state_, refresh());
}

}  // namespace tolvanel
