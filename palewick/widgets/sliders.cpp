/*
 * Implements both parameter faders on one shared path. A SliderTrack maps between pointer
 * coordinates and normalized values. slider_update turns hover, press, drag, release and Shift
 * changes into ParamEdit messages through the SliderDrag helpers. slider_diff drops an open
 * gesture when the widget is rebuilt for another parameter or disabled. ParamSlider and
 * ModPageSlider differ in track geometry, drawing, and the disabled flag that only ModPageSlider
 * sets. Both read the modulated normalized value at draw time, and their tree state holds only the
 * drag, the last click, the modifiers and the hover flag.
 */
#include "palewick/widgets/sliders.h"

#include <algorithm>
#include <cmath>

#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

constexpr Color kGreyTop = Color::from_hex(0xA4AAB1);
constexpr Color kGreyBottom = Color::from_hex(0x80868E);
// The fraction toward white that both handle colours move when the handle is hovered or dragged.
constexpr float kHoverLift = 0.08f;
// The handle block's height, used for both the handle and its drag border.
constexpr float kHandleHeight = 12;
constexpr float kDragBorderAlpha = 0.6f;

float shown(const framework::Param& param) {
  const float v = param.normalized_value();
  // A NaN value draws at 0, and out-of-range values sit at the track ends.
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The event rules both sliders share; they differ in their track alone.
void slider_update(SliderState& state, const toolkit::Event& event, const toolkit::Rectangle& bounds,
                   toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const framework::Param& param,
                   const SliderTrack& track, bool disabled) {
  // Edits are appended straight to the shell's message list, which the drag helpers and
  // reset_param also write into.
  std::vector<ParamEdit>& out = shell.messages();
  // Ends the gesture (an End for what it began), then forgets the drag.
  const auto end_drag = [&] {
    state.drag.gesture.end(out);
    // Clearing the fine anchor and grab offset keeps values from this drag out of the next press.
    state.drag.fine_anchor.reset();
    state.drag.grab_offset = 0;
  };
  // A disabled slider ends any drag and drops its hover whatever the event, and requests a redraw
  // only if the hover was set.
  if (disabled) {
    end_drag();
    if (state.hovered) {
      state.hovered = false;
      shell.request_redraw();
    }
    return;
  }
  // Without a cursor position (0, 0) is used, and track_position clamps it to an end of the track.
  const toolkit::Point at = cursor.position().value_or(toolkit::Point{0, 0});
  const float position = track_position(track, at);
  const bool over = cursor.is_over(bounds);
  // Shift is taken from the last ModifiersChanged event, not from the current event.
  const bool fine = state.modifiers.shift;

  if (auto* m = toolkit::event_as<toolkit::keyboard::ModifiersChanged>(event)) {
    state.modifiers = m->modifiers;
    // Letting go of Shift calls end_fine_drag at the current position; pressing Shift only updates
    // the stored modifiers.
    if (!state.modifiers.shift) end_fine_drag(state.drag, position);
  } else if (toolkit::is_cursor_move(event)) {
    if (state.hovered != over) {
      state.hovered = over;
      shell.request_redraw();
    }
    // The drag branch does not test over, so moves keep editing outside the bounds and are
    // captured while dragging.
    if (state.drag.dragging()) {
      if (track.vertical) {
        // Both drag helpers get the raw point, its clamped track position and the track length.
        slider_drag_vertical(state.drag, out, param, fine, at, position, track.length, -1);
      } else {
        slider_drag_horizontal(state.drag, out, param, fine, at, position, track.length);
      }
      shell.request_redraw();
      shell.capture_event();
    }
  } else if (toolkit::is_left_press(event) && over) {
    // Click::make is given the previous click, so it can tell a double click from a single one.
    state.last_click = toolkit::mouse::Click::make(at, toolkit::mouse::Button::Left, state.last_click);
    // Only a double click resets; a third quick press acts as a single one.
    if (state.modifiers.ctrl || state.last_click->is_double()) {
      reset_param(out, param);
    } else {
      // A plain press starts a drag through slider_press, fine when Shift is held.
      slider_press(state.drag, out, param, fine, at, position);
    }
    shell.request_redraw();
    shell.capture_event();
  } else if (toolkit::is_left_release(event) && state.drag.dragging()) {
    end_drag();
    state.hovered = over;
    shell.request_redraw();
    shell.capture_event();
  }
}

toolkit::Interaction slider_interaction(const SliderState& state, const toolkit::Rectangle& bounds,
                                        toolkit::Cursor cursor, bool disabled) {
  const bool over = cursor.is_over(bounds);
  // A disabled slider shows Idle over it and None elsewhere; an enabled one shows Pointer over it
  // and for a whole drag, even outside the bounds.
  if (disabled) return over ? toolkit::Interaction::Idle : toolkit::Interaction::None;
  return state.drag.dragging() || over ? toolkit::Interaction::Pointer : toolkit::Interaction::None;
}

// A slider rebuilt disabled, or for another parameter (another layout took
// the place), in the middle of a drag: the gesture ends with the rebuild.
void slider_diff(SliderState& state, const framework::Param& param, bool disabled = false) {
  SliderDrag& drag = state.drag;
  // Nothing happens without an open gesture; an enabled slider whose gesture still holds this
  // parameter keeps its drag, and any other case abandons it.
  if (!drag.gesture.is_open() || (!disabled && drag.gesture.holds({&param}))) return;
  // Unlike end_drag, this writes no End into a message list; the fine anchor and grab offset are
  // cleared as there.
  drag.gesture.abandon();
  drag.fine_anchor.reset();
  drag.grab_offset = 0;
}

void drag_border(Renderer& r, toolkit::Rectangle box, float radius, Color accent) {
  // A quad with a transparent fill whose border takes the accent at kDragBorderAlpha.
  r.fill_quad(toolkit::render::Quad{box, {accent.with_alpha(kDragBorderAlpha), 1, radius}, {}}, Color::TRANSPARENT);
}

}  // namespace

SliderHandleLook slider_handle_look(SliderStatus status, std::optional<Color> colour) {
  SliderHandleLook look;
  if (colour) {
    // A coloured handle mixes its colour 15% toward white on top and 13% toward black at the
    // bottom, and is 26 px wide instead of the default 24.
    look.top = lerp_color(*colour, Color::WHITE, 0.15f);
    look.bottom = lerp_color(*colour, Color::BLACK, 0.13f);
    look.width = 26;
    look.top_edge_alpha = 0.07f;
    // The Rec. 601 luma of the top colour picks the grip: above 0.5 the handle counts as light.
    look.light = 0.299f * look.top.r + 0.587f * look.top.g + 0.114f * look.top.b > 0.5f;
  } else {
    look.top = kGreyTop;
    look.bottom = kGreyBottom;
  }
  // The lift comes after the colour choice, so grey and coloured handles lift alike; a disabled
  // handle is not lifted.
  if (status == SliderStatus::Hovered || status == SliderStatus::Dragging) {
    look.top = lerp_color(look.top, Color::WHITE, kHoverLift);
    look.bottom = lerp_color(look.bottom, Color::WHITE, kHoverLift);
  }
  return look;
}

// Example: bounds at y 100, 200 high, give a track from 121 over 157 px.
SliderTrack param_slider_track(toolkit::Rectangle b) { return {true, b.y + 21, std::max(0.0f, b.height - 43)}; }

// Example: bounds at x 10, 100 wide, give a track from 16 over 88 px; any width under 13 still
// leaves 1 px.
SliderTrack mod_page_slider_track(toolkit::Rectangle b) { return {false, b.x + 6, std::max(1.0f, b.width - 12)}; }

float track_position(const SliderTrack& track, toolkit::Point p) {
  // The negated test also covers a NaN length.
  if (!(track.length > 0)) return 0.0f;
  const float along = ((track.vertical ? p.y : p.x) - track.start) / track.length;
  const float u = std::isnan(along) ? 0.0f : std::clamp(along, 0.0f, 1.0f);
  // A vertical track is flipped so its top means 1: on the track above, y 121 gives 1 and y 278
  // gives 0.
  return track.vertical ? 1 - u : u;
}

float handle_position(const SliderTrack& track, float normalized) {
  // The inverse of track_position for 0..1; it does not clamp, so callers pass a clamped value, as
  // shown returns.
  return track.start + (track.vertical ? 1 - normalized : normalized) * track.length;
}

// ---- ParamSlider ----

ParamSlider::ParamSlider(const framework::Param& param) : param_(&param) {}
// The setters return the slider so calls chain after the constructor.
ParamSlider& ParamSlider::label(std::string text) {
  label_ = std::move(text);
  return *this;
}
ParamSlider& ParamSlider::label_font(toolkit::Font font) {
  label_font_ = font;
  return *this;
}
ParamSlider& ParamSlider::width(toolkit::Length w) {
  width_ = w;
  return *this;
}
ParamSlider& ParamSlider::height(toolkit::Length h) {
  height_ = h;
  return *this;
}
ParamSlider& ParamSlider::accent(Color accent) {
  accent_ = accent;
  return *this;
}
ParamSlider& ParamSlider::handle_color(Color colour) {
  handle_color_ = colour;
  return *this;
}
ParamSlider& ParamSlider::text_size(float size) {
  text_size_ = size;
  return *this;
}

toolkit::Node ParamSlider::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) {
  return toolkit::leaf::atomic(limits, size());
}

// A drag wins over hover, so a handle dragged off the widget still draws as dragging.
SliderStatus ParamSlider::status(const SliderState& state) const {
  if (state.drag.dragging()) return SliderStatus::Dragging;
  return state.hovered ? SliderStatus::Hovered : SliderStatus::Idle;
}

void ParamSlider::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                       const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const SliderState& state = tree.state_as<SliderState>();
  const SliderStatus st = status(state);
  const toolkit::Rectangle b = layout.bounds();
  const SliderTrack track = param_slider_track(b);
  const float cx = b.x + b.width / 2;
  const float p = handle_position(track, shown(*param_));
  const float end = track.start + track.length;

  // The well is 6 px wide, centred on cx, and reaches 3 px past both track ends.
  paint_well(r, {cx - 3, track.start - 3, 6, track.length + 6}, 3, 1);
  // The fill runs from the handle down to the track's bottom end, where the minimum is, with 2 px
  // more on each side for its round caps.
  fill_rounded(r, {cx - 2, p - 2, 4, end - p + 4}, accent_, 2);

  const SliderHandleLook look = slider_handle_look(st, handle_color_);
  // The handle is centred on the track; its look sets a width of 24 or 26.
  const float left = cx - look.width / 2;
  paint_raised(r, {left, p - kHandleHeight / 2, look.width, kHandleHeight}, 3, look.top, look.bottom, 1);
  // The highlight lies on the handle's top row (p - 6), inset 3 px on each side.
  fill_rect(r, {left + 3, p - 6, look.width - 6, 1}, Color::WHITE.with_alpha(look.top_edge_alpha));
  // A light handle's grip is a dark line over a light one; a dark handle gets a single light line.
  if (look.light) {
    fill_rect(r, {left + 3, p - 0.5f, look.width - 6, 1}, Color{0, 0, 0, 0.5f});
    fill_rect(r, {left + 3, p + 0.5f, look.width - 6, 1}, Color{1, 1, 1, 0.3f});
  } else {
    fill_rect(r, {left + 3, p - 0.5f, look.width - 6, 1}, Color{1, 1, 1, 0.45f});
  }
  if (st == SliderStatus::Dragging) drag_border(r, {left, p - kHandleHeight / 2, look.width, kHandleHeight}, 3, accent_);

  // The value box is twice the slider width, so a long value may spread past narrow bounds; it is
  // centred 2 px above the middle of the 15 px value row.
  r.fill_text(toolkit::render::Text{param_->value_text(), {2 * b.width, 15}, text_size_, LINE_HEIGHT, GEIST_MONO,
                                    toolkit::HAlign::Center, toolkit::VAlign::Center},
              {cx, b.y + 7.5f - 2}, st == SliderStatus::Dragging ? accent_ : TEXT, viewport);
  if (label_) {
    // The label is centred 8 px above the bottom, in the 16 px label row.
    r.fill_text(toolkit::render::Text{*label_, {2 * b.width, 16}, text_size_, LINE_HEIGHT, label_font_,
                                      toolkit::HAlign::Center, toolkit::VAlign::Center},
                {cx, b.bottom() - 8}, TEXT_DIM, viewport);
  }
}

// ParamSlider is never disabled, so only a change of parameter drops its gesture here.
void ParamSlider::diff(toolkit::Tree& tree) const { slider_diff(tree.state_as<SliderState>(), *param_); }

void ParamSlider::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                         toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  // The track is worked out from the current bounds for each event, so it follows a resized
  // layout.
  slider_update(tree.state_as<SliderState>(), event, layout.bounds(), cursor, shell, *param_,
                param_slider_track(layout.bounds()), false);
}

toolkit::Interaction ParamSlider::mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                                    toolkit::Cursor cursor, const toolkit::Rectangle&) const {
  return slider_interaction(tree.state_as<SliderState>(), layout.bounds(), cursor, false);
}

bool ParamSlider::is_dragging(const toolkit::Tree& tree) const { return tree.state_as<SliderState>().drag.dragging(); }

// ---- ModPageSlider ----

ModPageSlider::ModPageSlider(const framework::Param& param) : param_(&param) {}
ModPageSlider& ModPageSlider::width(toolkit::Length w) {
  width_ = w;
  return *this;
}
ModPageSlider& ModPageSlider::height(toolkit::Length h) {
  height_ = h;
  return *this;
}
ModPageSlider& ModPageSlider::accent(Color accent) {
  accent_ = accent;
  return *this;
}
ModPageSlider& ModPageSlider::disabled(bool d) {
  disabled_ = d;
  return *this;
}

toolkit::Node ModPageSlider::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) {
  // Only a fixed height is kept; any other length lays out 12 px tall, the size of the handle.
  const float wanted = height_.kind == toolkit::Length::Kind::Fixed ? height_.value : 12.0f;
  const toolkit::Size resolved = limits.resolve(width_, toolkit::Length::fixed(wanted), {0, 0});
  // The width comes from the limits; the height is the wanted one, capped by the maximum height.
  return toolkit::Node({resolved.width, std::min(wanted, limits.max_size.height)});
}

SliderStatus ModPageSlider::status(const SliderState& state) const {
  // Disabled comes before dragging and hover.
  if (disabled_) return SliderStatus::Disabled;
  if (state.drag.dragging()) return SliderStatus::Dragging;
  return state.hovered ? SliderStatus::Hovered : SliderStatus::Idle;
}

void ModPageSlider::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                         const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle&) const {
  const SliderStatus st = status(tree.state_as<ModPageSliderState>());
  const toolkit::Rectangle b = layout.bounds();
  const SliderTrack track = mod_page_slider_track(b);
  // A disabled slider paints its well and handle at 40% opacity.
  const float a = st == SliderStatus::Disabled ? 0.4f : 1.0f;
  // The track line lies 6 px above the bottom, the centre of a 12 px handle resting on the bottom
  // edge.
  const float yc = b.bottom() - 6;
  const float handle = handle_position(track, shown(*param_));
  // The fill is bipolar, from the track's middle to the handle on either side: middle 50 and
  // handle 30 give a bar from 28 to 52.
  const float middle = track.start + track.length / 2;

  // b.x + 3 is track.start - 3, since the track starts 6 px in, so the well reaches 3 px past each
  // end.
  paint_well(r, {b.x + 3, yc - 3, track.length + 6, 6}, 3, a);
  fill_rounded(r, {std::min(middle, handle) - 2, yc - 2, std::abs(handle - middle) + 4, 4},
               st == SliderStatus::Disabled ? TRACK : accent_, 2);
  // The handle is always grey here: lifted on hover or drag, not lifted when disabled.
  const SliderHandleLook look = slider_handle_look(st, std::nullopt);
  // A 12 px square with radius 6, so the knob is round.
  const toolkit::Rectangle knob{handle - 6, yc - 6, 12, 12};
  paint_raised(r, knob, 6, look.top, look.bottom, a);
  if (st == SliderStatus::Dragging) drag_border(r, knob, 6, accent_);
}

void ModPageSlider::diff(toolkit::Tree& tree) const {
  // disabled_ is passed on, so a rebuild as disabled drops an open gesture.
  slider_diff(tree.state_as<ModPageSliderState>(), *param_, disabled_);
}

void ModPageSlider::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                           toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  slider_update(tree.state_as<ModPageSliderState>(), event, layout.bounds(), cursor, shell, *param_,
                mod_page_slider_track(layout.bounds()), disabled_);
}

toolkit::Interaction ModPageSlider::mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                                      toolkit::Cursor cursor, const toolkit::Rectangle&) const {
  return slider_interaction(tree.state_as<ModPageSliderState>(), layout.bounds(), cursor, disabled_);
}

bool ModPageSlider::is_dragging(const toolkit::Tree& tree) const {
  // A disabled slider never reports dragging, even if its state still holds a drag.
  return !disabled_ && tree.state_as<ModPageSliderState>().drag.dragging();
}

}  // namespace palewick::widgets
