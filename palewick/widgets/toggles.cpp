/*
 * Draws and drives two on/off widgets bound to a `framework::Param`. Both decide on/off from the
 * parameter's normalized value each time they draw or take a press. A left press inside the bounds
 * appends a Begin/Set/End group to the shell's messages and captures the event. Hover and press
 * flags live in the tree's per-widget state rather than in the widget object, so they survive the
 * widget being rebuilt. `size()` and `layout()` share one size function, so the reported sizing
 * and the fixed leaf always agree.
 */
#include "palewick/widgets/toggles.h"

#include <cmath>

#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

// Exactly 0.5 reads as off.
bool is_on(const framework::Param& param) { return param.normalized_value() > 0.5f; }

// VoiceTab geometry, from the widget's top centre.
constexpr float kTabWidth = 58;
// The cap is 2 × 23 = 46 wide, centred in the 58-wide tab, leaving 6 on each side.
constexpr float kCapHalfWidth = 23;
constexpr float kCapTop = 9;
constexpr float kCapHeight = 56;
constexpr float kCapRadius = 6;
// The top of the one-pixel divider line across the cap, measured from the widget's top.
constexpr float kDividerY = 36.5f;
// Equal to `kLedRadius`, so the LED disc touches the widget's top edge.
constexpr float kLedY = 2.5f;
constexpr float kLedRadius = 2.5f;
// The y given to `draw_label` for the first caption line; line k adds k × `kCaptionStep`, so a
// second line sits at 91.5.
constexpr float kFirstCaptionY = 76.5f;
constexpr float kCaptionStep = 15;
constexpr float kCaptionSize = 11;
constexpr float kHoverLift = 0.06f;

// Only its colour is used; `draw` replaces the alpha with the look's `divider_alpha`.
constexpr Color kDivider{0, 0, 0, 1};

// Sets a look flag and asks for a frame only when it changes.
void set_flag(bool& flag, bool value, toolkit::Shell<ParamEdit>& shell) {
  // Returning early keeps repeated CursorMoved events that do not change the flag from requesting
  // a frame each.
  if (flag == value) return;
  flag = value;
  shell.request_redraw();
}

toolkit::Sizing fixed_sizing(toolkit::Size s) { return {toolkit::Length::fixed(s.width), toolkit::Length::fixed(s.height)}; }

}  // namespace

// The target is the opposite of what is shown, but it is compared against the stored unmodulated
// plain value. For example, if on is shown and off is stored, the target is off, so no Set is
// pushed and only Begin and End go out.
void toggle_edit(const framework::Param& param, std::vector<ParamEdit>& out) {
  const bool target = !is_on(param);
  const bool stored = param.unmodulated_plain_value() > 0.5f;
  const ParamRef ref = ParamRef::of(param);
  // Begin and End are pushed even without a Set, so every press produces one complete gesture.
  out.push_back(ParamEdit::begin(ref));
  if (stored != target) out.push_back(ParamEdit::set(ref, target ? 1.0f : 0.0f));
  out.push_back(ParamEdit::end(ref));
}

// "a\nb" gives {"a", "b"}, "a\n" gives {"a", ""} and "" gives {""}, so the result always holds at
// least one line.
std::vector<std::string> caption_lines(std::string_view label) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = label.find('\n', start);
    // An npos length takes the rest of the view; otherwise `end - start` excludes the line break.
    lines.emplace_back(label.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

toolkit::Size voice_tab_size(std::string_view label) {
  // One line gives 69 + 15 = 84 and two lines give 99, which leaves room below the last caption at
  // 76.5 + 15 × (n − 1).
  return {kTabWidth, 69 + kCaptionStep * float(caption_lines(label).size())};
}

// Hover changes the amounts by ±0.06. For an off tab the body darkens by 0.07 instead of 0.13 and
// the upper half lightens by 0.36. A disabled tab never gets the hover lift, and its divider alpha
// rises from 0.2 to 0.4.
VoiceTabLook voice_tab_look(VoiceTabStatus status, bool on, Color colour) {
  const float h = status == VoiceTabStatus::Hovered ? kHoverLift : 0.0f;
  VoiceTabLook look;
  look.led = on ? ACCENT : TRACK;
  look.body = on ? lerp_color(colour, Color::WHITE, 0.30f + h) : lerp_color(colour, Color::BLACK, 0.13f - h);
  look.upper = on ? lerp_color(colour, Color::BLACK, 0.22f - h) : lerp_color(colour, Color::WHITE, 0.30f + h);
  look.text = on ? TEXT : TEXT_DIM;
  const bool disabled = status == VoiceTabStatus::Disabled;
  look.alpha = disabled ? 0.4f : 1.0f;
  look.divider_alpha = disabled ? 0.4f : 0.2f;
  return look;
}

// Only the parameter's address is kept, so the parameter must outlive the widget.
VoiceTab::VoiceTab(const framework::Param& param, std::string label, Color colour)
    : param_(&param), label_(std::move(label)), colour_(colour) {}

VoiceTab& VoiceTab::disabled(bool d) {
  disabled_ = d;
  return *this;
}

toolkit::Sizing VoiceTab::size() const { return fixed_sizing(voice_tab_size(label_)); }

toolkit::Node VoiceTab::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits&) {
  return toolkit::leaf::fixed(voice_tab_size(label_));
}

void VoiceTab::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                    const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const toolkit::Rectangle b = layout.bounds();
  // Disabled takes precedence over hover, so a stale hover flag cannot brighten a disabled tab.
  const VoiceTabStatus status = disabled_                                   ? VoiceTabStatus::Disabled
                                : tree.state_as<VoiceTabState>().hovered ? VoiceTabStatus::Hovered
                                                                          : VoiceTabStatus::Idle;
  const VoiceTabLook look = voice_tab_look(status, is_on(*param_), colour_);
  const float cx = b.x + b.width / 2, a = look.alpha;
  // Drawing order matters: LED, then cap body, then the upper half over it, then the divider, then
  // the captions on top.
  fill_disc(r, look.led.scale_alpha(a), cx, b.y + kLedY, kLedRadius);
  const toolkit::Rectangle cap{cx - kCapHalfWidth, b.y + kCapTop, 2 * kCapHalfWidth, kCapHeight};
  fill_rounded(r, cap, look.body.scale_alpha(a), kCapRadius);
  // A half-height quad with only its top corners rounded, so it meets the body square at the cap's
  // middle.
  r.fill_quad(toolkit::render::Quad{{cap.x, cap.y, cap.width, kCapHeight / 2},
                                    {Color::TRANSPARENT, 0, toolkit::Radius(kCapRadius, kCapRadius, 0, 0)},
                                    {}},
              look.upper.scale_alpha(a));
  // Not scaled by `look.alpha`; only `divider_alpha` sets how visible it is.
  fill_rect(r, {cap.x, b.y + kDividerY, cap.width, 1}, kDivider.with_alpha(look.divider_alpha));
  const std::vector<std::string> lines = caption_lines(label_);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    draw_label(r, lines[k], GEIST, toolkit::HAlign::Center, look.text.scale_alpha(a), kCaptionSize, cx,
               b.y + kFirstCaptionY + kCaptionStep * float(k), viewport);
  }
}

void VoiceTab::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                      toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  VoiceTabState& state = tree.state_as<VoiceTabState>();
  // Clearing hover while disabled means that re-enabling the tab never shows a hover left over
  // from earlier.
  if (disabled_) {
    set_flag(state.hovered, false, shell);
    return;
  }
  const bool over = cursor.is_over(layout.bounds());
  // Hover changes only on cursor moves; the press branch needs `over` as well, so clicks outside
  // the tab are ignored.
  if (toolkit::event_as<toolkit::mouse::CursorMoved>(event)) {
    set_flag(state.hovered, over, shell);
  } else if (toolkit::is_left_press(event) && over) {
    toggle_edit(*param_, shell.messages());
    shell.capture_event();
  }
}

toolkit::Interaction VoiceTab::mouse_interaction(const toolkit::Tree&, const toolkit::Node& layout,
                                                 toolkit::Cursor cursor, const toolkit::Rectangle&) const {
  // The pointer cursor appears only over an enabled tab, matching the cases where `update` accepts
  // a press.
  return !disabled_ && cursor.is_over(layout.bounds()) ? toolkit::Interaction::Pointer : toolkit::Interaction::None;
}

// ---- LedToggle ----

LedToggleMetrics led_toggle_metrics(bool compact) {
  // The fields are, in order: height, pill height, radius, LED x, LED radius, gap, text size and
  // padding. Here the pill fills the full 18, so there is no room to sink.
  if (compact) return {18, 18, 4, 7 + 2, 2, 5, 10.5f, 23};
  // The 22-high pill in a 23-high widget leaves exactly the one pixel that `draw` sinks it by. The
  // text starts at 11.5 + 2.5 + 6 = 20, so the padding of 29 leaves 9 after the label; in compact
  // form it starts at 16 and leaves 7.
  return {23, 22, 5, 9 + 2.5f, 2.5f, 6, 11, 29};
}

toolkit::Size led_toggle_size(std::string_view label, bool compact) {
  const LedToggleMetrics m = led_toggle_metrics(compact);
  // `ceil` keeps the width whole; for example, a text width of 12.3 in the regular size gives
  // ceil(41.3) = 42.
  return {std::ceil(text_width(label, m.text_size) + m.padding), m.height};
}

LedToggle::LedToggle(const framework::Param& param, std::string label, Color led_colour)
    : param_(&param), label_(std::move(label)), led_colour_(led_colour) {}

LedToggle& LedToggle::compact(bool c) {
  compact_ = c;
  return *this;
}

toolkit::Sizing LedToggle::size() const { return fixed_sizing(led_toggle_size(label_, compact_)); }

toolkit::Node LedToggle::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits&) {
  return toolkit::leaf::fixed(led_toggle_size(label_, compact_));
}

void LedToggle::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                     const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const LedToggleState& state = tree.state_as<LedToggleState>();
  const LedToggleMetrics m = led_toggle_metrics(compact_);
  const toolkit::Rectangle b = layout.bounds();
  const bool on = is_on(*param_);
  // A held press shows the sunken pill even while the parameter is still off.
  const bool down = on || state.pressed;
  // Hover lifts both gradient stops 8% toward white.
  const float lift = state.hovered ? 0.08f : 0.0f;
  const Color top = lerp_color(RAISED_TOP, Color::WHITE, lift);
  const Color bottom = lerp_color(RAISED_BOTTOM, Color::WHITE, lift);
  // The regular pill sinks by a pixel while it is down.
  const toolkit::Rectangle pill{b.x, b.y + (down && !compact_ ? 1.0f : 0.0f), b.width, m.pill_height};
  if (down) {
    paint_pressed(r, pill, m.radius, top, bottom, 1);
  } else {
    paint_raised(r, pill, m.radius, top, bottom, 1);
  }
  // The LED and label are centred on the pill rather than the bounds, so they sink with it.
  const float cy = pill.center().y;
  fill_disc(r, on ? led_colour_ : TRACK, b.x + m.led_x, cy, m.led_radius);
  // The label is dimmed only when the toggle is off and not hovered.
  draw_label(r, label_, GEIST, toolkit::HAlign::Left, on || state.hovered ? TEXT : TEXT_DIM, m.text_size,
             b.x + m.led_x + m.led_radius + m.gap, cy, viewport);
}

void LedToggle::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                       toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  LedToggleState& state = tree.state_as<LedToggleState>();
  const bool over = cursor.is_over(layout.bounds());
  if (toolkit::event_as<toolkit::mouse::CursorMoved>(event)) {
    set_flag(state.hovered, over, shell);
  } else if (toolkit::is_left_press(event) && over) {
    toggle_edit(*param_, shell.messages());
    state.pressed = true;
    // This redraw is unconditional, unlike `set_flag`, so the sunken look is requested even when
    // `pressed` was already set.
    shell.request_redraw();
    shell.capture_event();
  } else if (toolkit::is_left_release(event)) {
    set_flag(state.pressed, false, shell);
  }
}

toolkit::Interaction LedToggle::mouse_interaction(const toolkit::Tree&, const toolkit::Node& layout,
                                                  toolkit::Cursor cursor, const toolkit::Rectangle&) const {
  // There is no disabled mode here, so the pointer shows whenever the cursor is over the bounds.
  return cursor.is_over(layout.bounds()) ? toolkit::Interaction::Pointer : toolkit::Interaction::None;
}

}  // namespace palewick::widgets
