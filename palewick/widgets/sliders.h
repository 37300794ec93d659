#pragma once
// The two faders of a float parameter. ParamSlider is vertical, with the value
// above its track and a label below (the organ page's six voicing sliders);
// ModPageSlider is horizontal and bipolar, lit from its middle (the amount
// sliders of the modulation column).
//
//   Element<ParamEdit>(ParamSlider(p.sliders[0]).label("16'").width(toolkit::px(48))).map(to_gui)
//   Element<ParamEdit>(ModPageSlider(slot.amt).width(toolkit::Length::fill()).disabled(bypassed)).map(to_gui)
//
// A press moves the value to the cursor; with Shift it stays and the drag is
// fine (a tenth of the range per track length); a double click or Ctrl+click
// resets to the default. Drags go on outside the widget until the release.
// Neither reacts to the wheel. Both show the modulated value and edit from the
// one the user set. A slider whose state is dropped mid-drag, taken over by a
// slider of another parameter, or rebuilt disabled, leaves its End to the
// editor's list of abandoned gesture ends (palewick/gesture.h).

#include <cstdint>
#include <optional>
#include <string>

#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "palewick/slider_drag.h"
#include "toolkit/core/click.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

enum class SliderStatus : std::uint8_t { Idle, Hovered, Dragging, Disabled };

// The handle: a raised block with a light top edge and a two-line grip.
struct SliderHandleLook {
  Color top, bottom;
  float width = 24;
  float top_edge_alpha = 0.22f;
  bool light = true;  // a light handle's grip is a dark line over a light one
};
// The grey handle, or one of `colour`; hovered and dragged handles are lifted.
SliderHandleLook slider_handle_look(SliderStatus status, std::optional<Color> colour);

// Persistent state, the same for both sliders.
struct SliderState {
  SliderDrag drag;
  std::optional<toolkit::mouse::Click> last_click;
  toolkit::Modifiers modifiers;
  bool hovered = false;
};

class ParamSlider final : public toolkit::Widget<ParamEdit> {
 public:
  explicit ParamSlider(const framework::Param& param);
  ParamSlider& label(std::string text);
  ParamSlider& label_font(toolkit::Font font);
  ParamSlider& width(toolkit::Length w);
  ParamSlider& height(toolkit::Length h);
  ParamSlider& accent(Color accent);           // the fill, and the value while dragging
  ParamSlider& handle_color(Color colour);     // a coloured handle in place of the grey one
  ParamSlider& text_size(float size);

  toolkit::Sizing size() const override { return {width_, height_}; }
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<SliderState>(); }
  toolkit::State state() const override { return toolkit::State::make<SliderState>(); }
  void diff(toolkit::Tree& tree) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  bool is_dragging(const toolkit::Tree& tree) const override;

 private:
  SliderStatus status(const SliderState& state) const;

  const framework::Param* param_;
  std::optional<std::string> label_;
  toolkit::Font label_font_ = GEIST;
  toolkit::Length width_ = toolkit::Length::fixed(48);
  toolkit::Length height_ = toolkit::Length::fill();
  Color accent_ = ACCENT;
  std::optional<Color> handle_color_;
  float text_size_ = 11;
};

// The horizontal slider's state type differs from the vertical one's, so the
// two never take over each other's tree state.
struct ModPageSliderState : SliderState {};

class ModPageSlider final : public toolkit::Widget<ParamEdit> {
 public:
  explicit ModPageSlider(const framework::Param& param);
  ModPageSlider& width(toolkit::Length w);
  ModPageSlider& height(toolkit::Length h);  // a height that is not fixed lays out as 12
  ModPageSlider& accent(Color accent);
  ModPageSlider& disabled(bool d = true);   // greyed out; a rebuild disabled ends a drag

  toolkit::Sizing size() const override { return {width_, height_}; }
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<ModPageSliderState>(); }
  toolkit::State state() const override { return toolkit::State::make<ModPageSliderState>(); }
  void diff(toolkit::Tree& tree) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  bool is_dragging(const toolkit::Tree& tree) const override;

 private:
  SliderStatus status(const SliderState& state) const;

  const framework::Param* param_;
  toolkit::Length width_ = toolkit::Length::fill();
  toolkit::Length height_ = toolkit::Length::shrink();
  Color accent_ = ACCENT;
  bool disabled_ = false;
};

// ---- Geometry ----

// The line the handle travels along: from `start` (the top for the vertical
// slider, where the maximum is; the left end for the horizontal one) over `length`.
struct SliderTrack {
  bool vertical = true;
  float start = 0;
  float length = 0;
};
// Vertical: the value row (15) and a gap (6) above, a gap (6) and the label
// row (16) below: from y + 21 over max(0, h - 43).
SliderTrack param_slider_track(toolkit::Rectangle bounds);
// Horizontal: 6 px in from both ends, at least 1 px long.
SliderTrack mod_page_slider_track(toolkit::Rectangle bounds);
// The normalized position under a point, clamped to 0..1; 0 on a track of no length.
float track_position(const SliderTrack& track, toolkit::Point p);
// Where the handle of a value sits along the track: its y or its x.
float handle_position(const SliderTrack& track, float normalized);

}  // namespace palewick::widgets
