/*
 * Builds the toolkit looks for containers, pick lists, the menu, the search field and the sync
 * button from palette colours, and formats zoom percentages. Every container look goes through one
 * local helper that fills in text colour, background, border and shadow. Borderless looks use a
 * transparent zero-width border that still carries a corner radius.
 */
#include "palewick/styles.h"

#include <cmath>

#include <fmt/format.h>

namespace palewick {
namespace {

using toolkit::ButtonLook;
using toolkit::ContainerLook;
using toolkit::Gradient;
using toolkit::render::Border;

// Zero width and a transparent colour hide the edge, while the radius is kept for the look.
Border no_border(toolkit::Radius radius) { return Border{Color::TRANSPARENT, 0, radius}; }

ContainerLook container(toolkit::Background background, Border border, std::optional<Color> text = std::nullopt,
                        toolkit::render::Shadow shadow = {}) {
  ContainerLook look;
  look.text_color = text;
  look.background = std::move(background);
  look.border = border;
  look.shadow = shadow;
  return look;
}

// Both stops of a raised surface lifted towards white, as a hovered pick list is.
constexpr float kHoverLift = 0.08f;

}  // namespace

ContainerLook panel_style() {
  // The stops at 0 and 0.4 put the blend from RAISED_BOTTOM to PANEL_BOTTOM into the first 40% of
  // the gradient.
  return container(Gradient().add_stop(0, RAISED_BOTTOM).add_stop(0.4f, PANEL_BOTTOM), no_border(3), TEXT);
}

// The radius {3, 3, 0, 0} rounds two corners and leaves two square.
ContainerLook card_header_style() { return container(HEADER_BG, no_border({3, 3, 0, 0}), TEXT); }

ContainerLook well_style() {
  // This is the same gradient the search field uses, with a 1 px edge and radius 4.
  return container(Gradient().add_stop(0, WELL_TOP).add_stop(0.12f, WELL), Border{WELL_EDGE, 1, 4}, TEXT);
}

ContainerLook tab_track_style() {
  return container(Gradient().add_stop(0, TRACK_DARK_TOP).add_stop(0.15f, TRACK_DARK), no_border(8), TEXT_DIM);
}

ContainerLook keycap_style() { return container(raised_gradient(), no_border(3), std::nullopt, DROP_SHADOW); }

ContainerLook chip_style(std::optional<Color> selected) {
  // A selected colour turns the chip from raised with a shadow into sunken, with a 1 px border in
  // that colour and no shadow.
  if (selected) return container(sunken_gradient(), Border{*selected, 1, 4});
  return container(raised_gradient(), no_border(4), std::nullopt, DROP_SHADOW);
}

ContainerLook tint_style(bool lit) { return container(lit ? HOVER_TINT : UNLIT_TINT, no_border(5)); }

ContainerLook tooltip_style() { return container(SURFACE, Border{LINE, 1, 4}); }

ContainerLook shade_style() { return container(SHADE_TINT, no_border(3)); }

ContainerLook fill_style(Color colour) { return container(colour, no_border(0)); }

ContainerLook dot_style(Color colour) { return container(colour, no_border(2.5f)); }

toolkit::PickListLook pick_list_style(toolkit::PickListStatus status, Color accent) {
  toolkit::PickListLook look;
  look.text_color = TEXT;
  look.placeholder_color = TEXT_MUTED;
  look.handle_color = TEXT_DIM;
  // The frame is built before the switch because Hovered and Opened share it. with_alpha(0.6f)
  // sets the frame's alpha regardless of the accent's own alpha.
  const Border framed{accent.with_alpha(0.6f), 1, 6};
  // There is no default case: for any other kind, background and border stay at the look's
  // defaults.
  switch (status.kind) {
    case toolkit::PickListStatus::Kind::Active:
      look.background = raised_gradient();
      look.border = Border{RULE_DARK, 1, 6};
      break;
    case toolkit::PickListStatus::Kind::Hovered:
      // Both raised stops are moved 8% of the way to white, e.g. a channel at 0.5 becomes 0.5 +
      // 0.08 × 0.5 = 0.54.
      look.background = raised_gradient(lerp_color(RAISED_TOP, Color::WHITE, kHoverLift),
                                        lerp_color(RAISED_BOTTOM, Color::WHITE, kHoverLift));
      look.border = framed;
      break;
    case toolkit::PickListStatus::Kind::Opened:
      look.background = sunken_gradient();
      look.border = framed;
      break;
  }
  return look;
}

toolkit::MenuLook menu_style() {
  toolkit::MenuLook look;
  look.background = PANEL_BOTTOM;
  look.selected_background = LINE;
  look.text_color = TEXT_DIM;
  look.selected_text_color = TEXT;
  look.border = Border{LINE, 1, 8};
  // The shadow is reset to its default value.
  look.shadow = {};
  return look;
}

toolkit::TextInputLook search_field_style(toolkit::TextInputStatus status) {
  toolkit::TextInputLook look;
  look.background = Gradient().add_stop(0, WELL_TOP).add_stop(0.12f, WELL);
  // Only the border colour reacts to focus; every other field is the same in both states.
  look.border = Border{status == toolkit::TextInputStatus::Focused ? FOCUS_BORDER : WELL_EDGE, 1, 4};
  look.icon = TEXT_MUTED;
  look.placeholder = TEXT_MUTED;
  look.value = TEXT;
  look.selection = SELECTION;
  return look;
}

ButtonLook sync_button_style(toolkit::ButtonStatus status, bool on) {
  ButtonLook look;
  look.border = no_border(6);
  // Pressed is checked first, so a pressed button looks sunken whether on or off, and an on button
  // stays raised even while hovered.
  if (status == toolkit::ButtonStatus::Pressed) {
    look.background = sunken_gradient();
    look.text_color = TEXT;
  } else if (on) {
    look.background = raised_gradient();
    look.text_color = TEXT;
    look.shadow = DROP_SHADOW;
  } else if (status == toolkit::ButtonStatus::Hovered) {
    look.background = HOVER_TINT;
    look.text_color = TEXT;
  } else {
    // When the button is off and idle, no background is set, so only the dim text and the
    // invisible border remain.
    look.text_color = TEXT_DIM;
  }
  return look;
}

std::string Percent::text() const {
  // The value is rounded before the cast, e.g. 1.254 gives 125.4, rounded to 125 and shown as
  // "125%". A non-finite result prints "0%".
  const float percent = std::round(factor * 100.0f);
  return fmt::format("{}%", std::isfinite(percent) ? long(percent) : 0L);
}

}  // namespace palewick
