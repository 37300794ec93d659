#pragma once
// The editor's one dark look: the named colours every view shares, the raised
// and sunken gradients, the drop shadow, and the fonts with their text sizes.
//
// Light comes from above: a raised surface runs from RAISED_TOP down to
// RAISED_BOTTOM and casts the drop shadow; a sunken one is the same gradient
// upside down. Colours only one widget uses live in that widget's file.

#include "toolkit/core/color.h"
#include "toolkit/core/font.h"
#include "toolkit/render/display_list.h"

namespace palewick {

using toolkit::Color;

// The colour between a (t = 0) and b (t = 1), alpha included; t is clamped
// to 0..1 first (NaN counts as 0).
constexpr Color lerp_color(Color a, Color b, float t) {
  const float k = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

inline constexpr Color TEXT = Color::from_hex(0xE9EBEE);           // values, selected labels, card titles
inline constexpr Color TEXT_DIM = Color::from_hex(0x9AA0A8);       // unselected labels, menu items, arrows
inline constexpr Color TEXT_MUTED = Color::from_hex(0x7E848C);     // headings, placeholders, captions, hints
inline constexpr Color MID = Color::from_hex(0x5A6068);            // idle marks of the displays, grid labels
inline constexpr Color TRACK = Color::from_hex(0x3A3F46);          // unlit tracks, grid lines of the displays
inline constexpr Color LINE = Color::from_hex(0x24282D);           // borders and rules
inline constexpr Color RAISED_TOP = Color::from_hex(0x262A30);     // top of a raised surface
inline constexpr Color RAISED_BOTTOM = Color::from_hex(0x1B1E22);  // bottom of a raised surface, top of a panel
inline constexpr Color PANEL_BOTTOM = Color::from_hex(0x15171A);   // bottom of a panel; menu background
inline constexpr Color SURFACE = Color::from_hex(0x1C1F23);        // tooltips, hovered buttons, plot grid lines
inline constexpr Color HEADER_BG = Color::from_hex(0x111316);      // title bar of a card
inline constexpr Color TRACK_DARK = Color::from_hex(0x0E0F11);     // behind tab rows; dark faces of knobs and keys
inline constexpr Color WELL = Color::from_hex(0x0A0B0D);           // inset wells
inline constexpr Color WELL_EDGE = Color::from_hex(0x050506);      // border of inset wells
inline constexpr Color RULE_DARK = Color::from_hex(0x0A0B0C);      // rule under a card title; idle pick list border
inline constexpr Color WINDOW_BG = Color::from_hex(0x08090A);      // the outermost window container
inline constexpr Color ACCENT = Color::from_hex(0xFF8A3D);         // amber: selection, focus, active captions
inline constexpr Color CYAN = Color::from_hex(0x22C9DC);           // the right channel of the stereo displays

// Tints laid over other surfaces.
inline constexpr Color UNLIT_TINT = Color{0, 0, 0, 0.16f};     // unlit rows
inline constexpr Color SHADE_TINT = Color{0, 0, 0, 0.25f};     // route chips in a ring knob's tooltip
inline constexpr Color SHADOW_TINT = Color{0, 0, 0, 0.45f};    // drop shadows
inline constexpr Color HOVER_TINT = Color{1, 1, 1, 0.035f};    // hovered and lit rows
inline constexpr Color FOCUS_BORDER = ACCENT.with_alpha(0.5f);  // a focused field's border
inline constexpr Color SELECTION = ACCENT.with_alpha(0.35f);    // selected text

// The tops of the well and tab-track gradients: WELL and TRACK_DARK mixed
// towards black (#050506 and #060708).
inline constexpr Color WELL_TOP = lerp_color(WELL, Color::BLACK, 0.55f);
inline constexpr Color TRACK_DARK_TOP = lerp_color(TRACK_DARK, Color::BLACK, 0.55f);

// Vertical gradients, first stop on the top edge.
inline toolkit::Gradient raised_gradient(Color top = RAISED_TOP, Color bottom = RAISED_BOTTOM) {
  return toolkit::Gradient::vertical(top, bottom);
}
inline toolkit::Gradient sunken_gradient(Color top = RAISED_TOP, Color bottom = RAISED_BOTTOM) {
  return toolkit::Gradient::vertical(bottom, top);
}
// Black at alpha 0.45, one pixel down, blurred over 2 px.
inline constexpr toolkit::render::Shadow DROP_SHADOW{SHADOW_TINT, {0, 1}, 2};

// Fonts. All are embedded, so no system font is needed.
inline constexpr toolkit::Font GEIST{"Geist", toolkit::Weight::Regular};             // default, captions, labels
inline constexpr toolkit::Font GEIST_MEDIUM{"Geist", toolkit::Weight::Medium};       // segment and tab labels, chips
inline constexpr toolkit::Font GEIST_SEMIBOLD{"Geist", toolkit::Weight::SemiBold};   // the product title
inline constexpr toolkit::Font GEIST_MONO{"Geist Mono", toolkit::Weight::Regular};   // numbers, value texts
inline constexpr toolkit::Font GEIST_MONO_MEDIUM{"Geist Mono", toolkit::Weight::Medium};  // headings, tags
inline constexpr toolkit::Font PHOSPHOR{"Phosphor", toolkit::Weight::Regular};       // icons

// Text sizes and the one line height of every text of the editor.
inline constexpr float LABEL_SIZE = 10.5f;    // headings, tags, body labels
inline constexpr float CAPTION_SIZE = 11.0f;  // captions
inline constexpr float DEFAULT_TEXT_SIZE = 16.0f;
inline constexpr toolkit::LineHeight LINE_HEIGHT = toolkit::LineHeight::rel(1.3f);

}  // namespace palewick
