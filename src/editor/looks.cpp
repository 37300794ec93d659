/*
 * Turns a button's status, and for some looks a selected or on flag, into a ButtonLook: border,
 * background, text colour and sometimes a shadow, all taken from the palewick palette. Each style
 * starts from a default ButtonLook and sets only the fields it needs, so any field it leaves alone
 * keeps the default. The two helpers give every style the same rounded-corner border and the same
 * test for a highlighted button.
 */
#include "src/editor/looks.h"

namespace tolvanel::editor {
namespace {

using namespace palewick;

// A transparent border of zero width, so the border only rounds the corners.
toolkit::render::Border radius_only(float radius) { return {Color::TRANSPARENT, 0, radius}; }
// Hovered and pressed count as one highlighted state; every other status gets the resting look.
bool active(ButtonStatus s) { return s == ButtonStatus::Hovered || s == ButtonStatus::Pressed; }

}  // namespace

ButtonLook framed_button_style(ButtonStatus status) {
  ButtonLook look;
  look.border = {LINE, 1, 8};
  look.background = active(status) ? SURFACE : PANEL_BOTTOM;
  look.text_color = active(status) ? TEXT : TEXT_DIM;
  return look;
}

ButtonLook segment_style(ButtonStatus status, bool selected) { return sync_button_style(status, selected); }

ButtonLook list_row_style(ButtonStatus status, bool selected) {
  ButtonLook look;
  look.border = radius_only(0);
  look.text_color = TEXT;
  if (selected) {
    toolkit::Gradient g;
    g.angle = 3.14159265f / 2;  // left to right
    g.add_stop(0, ACCENT.with_alpha(0.14f)).add_stop(1, ACCENT.with_alpha(0.03f));
    look.background = g;
  } else if (active(status)) {
    // An unselected row gets a faint white wash only while highlighted; a resting row keeps the
    // default background.
    look.background = Color{1, 1, 1, 0.03f};
  }
  return look;
}

ButtonLook type_chip_style(ButtonStatus status, bool selected) {
  ButtonLook look;
  look.border = radius_only(6);
  look.text_color = TEXT;
  if (selected) {
    look.background = raised_gradient();
    look.shadow = DROP_SHADOW;
  } else if (active(status)) {
    look.background = HOVER_TINT;
  } else {
    look.background = Color{0, 0, 0, 0.18f};
    look.text_color = TEXT_DIM;
  }
  return look;
}

ButtonLook flat_button_style(ButtonStatus status) {
  ButtonLook look;
  look.border = radius_only(6);
  // A resting button keeps a default-constructed Background rather than a fill.
  look.background = active(status) ? toolkit::Background{SURFACE} : toolkit::Background{};
  look.text_color = active(status) ? TEXT : TEXT_DIM;
  return look;
}

ButtonLook toggle_chip_style(ButtonStatus status, bool on) {
  // Only hover brightens. While hovered, t is 0.08, so both stops move 8% of the way to white;
  // pressed and resting keep t at 0.
  const float t = status == ButtonStatus::Hovered ? 0.08f : 0.0f;
  const Color top = lerp_color(RAISED_TOP, Color::WHITE, t);
  const Color bottom = lerp_color(RAISED_BOTTOM, Color::WHITE, t);
  ButtonLook look;
  look.border = radius_only(5);
  // Pressing an off chip already sinks it, but its text stays dim until it is on; only the raised
  // state casts the drop shadow.
  if (on || status == ButtonStatus::Pressed) {
    look.background = sunken_gradient(top, bottom);
    look.text_color = on ? TEXT : TEXT_DIM;
  } else {
    look.background = raised_gradient(top, bottom);
    look.text_color = TEXT_DIM;
    look.shadow = DROP_SHADOW;
  }
  return look;
}

}  // namespace tolvanel::editor
