/*
 * Draws the displays' one-line labels in Geist Mono at the shared label size, optionally over a
 * rounded plate, all clipped to the rectangle display_text_clip gives.
 */
#include "palewick/widgets/display_text.h"

#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

constexpr float kPlatePad = 3;     // px around the text
constexpr float kPlateAlpha = 0.9f;

}  // namespace

toolkit::Rectangle display_text_clip(toolkit::Rectangle bounds, toolkit::Rectangle viewport) {
  return bounds.intersection(viewport);
}

void draw_display_text(toolkit::render::Renderer& r, std::string_view text, toolkit::HAlign align, Color colour,
                       float x, float y, toolkit::Rectangle clip) {
  draw_label(r, text, GEIST_MONO, align, colour, DISPLAY_LABEL_SIZE, x, y, clip);
}

void draw_display_legend(toolkit::render::Renderer& r, std::string_view text, toolkit::HAlign align, Color colour,
                         float x, float y, toolkit::Rectangle clip) {
  const float w = display_text_width(text);
  // This is the text's left edge: for Center at x 100 with an estimated width of 30, it is 85.
  const float left = align == toolkit::HAlign::Left ? x : (align == toolkit::HAlign::Right ? x - w : x - w / 2);
  // The plate reaches 3 px past the text on each side and, at size 9, spans from y - 7 to y + 7.
  const toolkit::Rectangle plate =
      toolkit::Rectangle{left - kPlatePad, y - DISPLAY_LABEL_SIZE / 2 - kPlatePad + 0.5f, w + 2 * kPlatePad,
                         DISPLAY_LABEL_SIZE + 2 * kPlatePad - 1}
          .intersection(clip);
  // Nothing is filled when the clip leaves no plate. The plate goes down before the text, so the
  // text sits on it.
  if (plate.width > 0 && plate.height > 0) fill_rounded(r, plate, WELL.with_alpha(kPlateAlpha), 3);
  draw_display_text(r, text, align, colour, x, y, clip);
}

float display_text_width(std::string_view text) { return text_width(text, DISPLAY_LABEL_SIZE); }

}  // namespace palewick::widgets
