#pragma once
// The two on/off switches of a boolean parameter. VoiceTab is the rocker tab
// of a transistor organ: a coloured cap showing its lit half, an LED above it
// and a one- or two-line caption below (the Compact's voice and booster tabs,
// the vibrato switches). LedToggle is a small pill with an LED dot and a
// label (each effect's "On" switch).
//
//   Element<ParamEdit>(VoiceTab(p.tabs[1], "Strings 16'\nFlute 8'", CAP_IVORY).disabled(mtb_on)).map(to_gui)
//   Element<ParamEdit>(LedToggle(fx.on_switch(kind), "On", colour).compact()).map(to_gui)
//
// A press toggles the parameter in one gesture: Begin, a Set only when the
// stored value differs from the target, End. Both read the shown value at
// every draw and press (on above 0.5), so automation shows at the next frame.

#include <cstdint>
#include <string>
#include <vector>

#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

// Begin, a Set to the opposite of what is shown when the stored value is not
// already there, End.
void toggle_edit(const framework::Param& param, std::vector<ParamEdit>& out);

enum class VoiceTabStatus : std::uint8_t { Idle, Hovered, Disabled };
// The cap's colours: an off tab shows a light upper half over a darker body,
// an on tab a darker upper half over a light body; hover lifts both.
struct VoiceTabLook {
  Color led, body, upper, text;
  float alpha = 1;          // of everything but the divider
  float divider_alpha = 0.2f;
};
VoiceTabLook voice_tab_look(VoiceTabStatus status, bool on, Color colour);

struct VoiceTabState {
  bool hovered = false;
};

class VoiceTab final : public toolkit::Widget<ParamEdit> {
 public:
  // `label`: a line break starts a second caption line.
  VoiceTab(const framework::Param& param, std::string label, Color colour);
  VoiceTab& disabled(bool d = true);  // drawn at 0.4, ignores input

  toolkit::Sizing size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<VoiceTabState>(); }
  toolkit::State state() const override { return toolkit::State::make<VoiceTabState>(); }
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;

 private:
  const framework::Param* param_;
  std::string label_;
  Color colour_;
  bool disabled_ = false;
};

struct LedToggleState {
  bool hovered = false;
  bool pressed = false;  // between the press and the release, wherever that happens
};

class LedToggle final : public toolkit::Widget<ParamEdit> {
 public:
  LedToggle(const framework::Param& param, std::string label, Color led_colour);
  LedToggle& compact(bool c = true);  // the smaller pill of the effects chain strip

  toolkit::Sizing size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<LedToggleState>(); }
  toolkit::State state() const override { return toolkit::State::make<LedToggleState>(); }
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;

 private:
  const framework::Param* param_;
  std::string label_;
  Color led_colour_;
  bool compact_ = false;
};

// ---- Geometry ----

// 58 wide; 69 + 15 per caption line (a trailing line break adds an empty line).
toolkit::Size voice_tab_size(std::string_view label);
// The caption split at its line breaks.
std::vector<std::string> caption_lines(std::string_view label);

// The sizes of the two pills.
struct LedToggleMetrics {
  float height, pill_height, radius, led_x, led_radius, gap, text_size, padding;
};
LedToggleMetrics led_toggle_metrics(bool compact);
// ceil(text_width(label) + padding) x the widget height.
toolkit::Size led_toggle_size(std::string_view label, bool compact);

}  // namespace palewick::widgets
