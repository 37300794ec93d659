#pragma once
// Looks: what the style functions of the application hand the toolkit to
// colour containers, buttons, pick lists, menus, text fields and scroll bars.
#include <functional>
#include <optional>

#include "toolkit/core/color.h"
#include "toolkit/render/display_list.h"

namespace toolkit {

struct ContainerLook {
  std::optional<Color> text_color;  // none: the inherited colour
  Background background;
  render::Border border;
  render::Shadow shadow;
};

struct ButtonLook {
  Color text_color = Color::WHITE;
  Background background;
  render::Border border;
  render::Shadow shadow;
};

struct PickListLook {
  Background background;
  Color text_color = Color::WHITE;
  Color placeholder_color{0.5f, 0.5f, 0.5f, 1};
  Color handle_color = Color::WHITE;
  render::Border border;
};

struct MenuLook {
  Background background = Color{0.1f, 0.1f, 0.1f, 1};
  Color selected_background{0.2f, 0.2f, 0.2f, 1};
  Color text_color = Color::WHITE;
  Color selected_text_color = Color::WHITE;
  render::Border border;
  render::Shadow shadow;
};

struct TextInputLook {
  Background background;
  render::Border border;
  Color icon{0.5f, 0.5f, 0.5f, 1};
  Color placeholder{0.5f, 0.5f, 0.5f, 1};
  Color value = Color::WHITE;
  Color selection{0.3f, 0.5f, 1.0f, 0.35f};
};

struct ScrollbarLook {
  Background rail;
  Color scroller{1, 1, 1, 0.18f};
  Color scroller_hovered{1, 1, 1, 0.3f};
  float scroller_radius = 5;
};

enum class ButtonStatus : uint8_t { Active, Hovered, Pressed, Disabled };
enum class TextInputStatus : uint8_t { Active, Hovered, Focused, Disabled };

struct PickListStatus {
  enum class Kind : uint8_t { Active, Hovered, Opened };
  Kind kind = Kind::Active;
  bool hovered = false;  // only meaningful while opened
  friend bool operator==(PickListStatus, PickListStatus) = default;
};

// Draws the quad of a look; nothing when it would not show.
inline void draw_look(render::Renderer& r, const Rectangle& bounds, const Background& bg, const render::Border& border,
                      const render::Shadow& shadow) {
  bool has_bg = !std::holds_alternative<std::monostate>(bg);
  bool has_border = border.width > 0 && border.color.a > 0;
  bool has_shadow = shadow.color.a > 0;
  if (!has_bg && !has_border && !has_shadow) return;
  r.fill_quad(render::Quad{bounds, border, shadow}, has_bg ? bg : Background{Color::TRANSPARENT});
}

}  // namespace toolkit
