#include "src/editor/editor.h"

#include "framework/editor/toolkit_editor.h"
#include "palewick/metrics.h"
#include "src/editor/window_state.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/space.h"

namespace tolvanel::editor {
namespace {

// The window's background, WINDOW_BG #08090A.
constexpr toolkit::Color kWindowBackground = toolkit::Color::from_hex(0x08090A);

// The editor until its pages exist: the window in its background colour. It
// subscribes to nothing, so it draws only when the window is exposed.
struct EmptyEditor {
  enum class Message { None };

  EditorData data;
  std::shared_ptr<framework::GuiContext> context;

  void update(Message) {}

  toolkit::Element<Message> view() {
    toolkit::ContainerLook look;
    look.background = kWindowBackground;
    toolkit::Container<Message> root{
        toolkit::Element<Message>(toolkit::Space<Message>(toolkit::Length::fill(), toolkit::Length::fill()))};
    root.width(toolkit::Length::fill()).height(toolkit::Length::fill()).look(look);
    return toolkit::Element<Message>(std::move(root));
  }
};

}  // namespace

std::unique_ptr<framework::Editor> create_editor(EditorData data,
                                                 std::shared_ptr<framework::EditorWindowState> window_state,
                                                 std::shared_ptr<std::atomic<bool>> refresh) {
  if (data.params == nullptr || window_state == nullptr) return nullptr;
  palewick::scale_factor_guard(*window_state, data.params->zoom->load());

  framework::editor::EditorHandles handles;
  handles.window_state = std::move(window_state);
  handles.refresh = std::move(refresh);
  handles.persisted_zoom = [zoom = data.params->zoom] { return zoom->load(); };
  handles.params = data.params;

  framework::editor::WindowSettings settings;
  settings.logical_size = {float(kWindowWidth), float(kWindowHeight)};
  settings.zoom_choices.assign(kZoomChoices.begin(), kZoomChoices.end());
  settings.background = kWindowBackground;

  return framework::editor::create_editor<EmptyEditor>(
      std::move(handles), std::move(settings), [data = std::move(data)](std::shared_ptr<framework::GuiContext> context) {
        return EmptyEditor{data, std::move(context)};
      });
}

}  // namespace tolvanel::editor
