/*
 * Builds the instrument's editor, returning null when the parameters or the window state are
 * missing. The persisted zoom is applied to the window state at once, and zoom read and store
 * callbacks are wired onto the shared zoom atomic. A factory that builds a `TolvanelGui` from the
 * editor data and each GUI context is handed to the framework.
 */
#include "src/editor/editor.h"

#include "framework/editor/toolkit_editor.h"
#include "palewick/metrics.h"
#include "src/editor/gui.h"
#include "src/editor/window_state.h"

namespace tolvanel::editor {

std::unique_ptr<framework::Editor> create_editor(EditorData data,
                                                 std::shared_ptr<framework::EditorWindowState> window_state,
                                                 std::shared_ptr<std::atomic<bool>> refresh) {
  if (data.params == nullptr || window_state == nullptr) return nullptr;
  palewick::scale_factor_guard(*window_state, data.params->zoom->load());

  framework::editor::EditorHandles handles;
  handles.window_state = std::move(window_state);
  handles.refresh = std::move(refresh);
  // Both lambdas capture the zoom `shared_ptr` itself, keeping the atomic alive for as long as the
  // callbacks exist.
  handles.persisted_zoom = [zoom = data.params->zoom] { return zoom->load(); };
  handles.store_zoom = [zoom = data.params->zoom](float z) { zoom->store(z); };
  handles.params = data.params;

  return framework::editor::create_editor<TolvanelGui>(
      std::move(handles), editor_settings(), [data = std::move(data)](std::shared_ptr<framework::GuiContext> context) {
        return TolvanelGui(data, std::move(context));
      });
}

}  // namespace tolvanel::editor
