#pragma once
// The editor application until its pages exist: the window in its background
// colour. It subscribes to no window event, so it draws only when the window
// is exposed or resized, never on a refresh.

#include <memory>

#include "framework/core/editor.h"
#include "src/editor/editor.h"
#include "toolkit/runtime/application.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/space.h"

namespace tolvanel::editor {

// The window's background, WINDOW_BG #08090A.
inline constexpr toolkit::Color kWindowBackground = toolkit::Color::from_hex(0x08090A);

struct EmptyEditor {
  enum class Message { None };

  EditorData data;
  std::shared_ptr<framework::GuiContext> context;

  void update(Message) {}

  toolkit::Element<Message> view() const {
    toolkit::ContainerLook look;
    look.background = kWindowBackground;
    toolkit::Container<Message> root{
        toolkit::Element<Message>(toolkit::Space<Message>(toolkit::Length::fill(), toolkit::Length::fill()))};
    root.width(toolkit::Length::fill()).height(toolkit::Length::fill()).look(look);
    return toolkit::Element<Message>(std::move(root));
  }
};

}  // namespace tolvanel::editor
