/*
 * Turns presses, drags and wheel steps on the XY pad into ParamEdit messages for two axis
 * parameters and the effect's Mix, and draws the puck where the stored or modulated values put it.
 * The free geometry functions convert between normalized pairs and pixels. update and draw both go
 * through pad_field, so events and drawing share the same 16 px inset. Per-widget state lives in
 * the tree's XyPadState, and dragging() just means its gesture is open: a press opens it, a
 * release closes it, and the move and release branches check it first. xy_pad_column stacks the Y
 * axis row, the pad, the X axis row and a hint, and each row's list leaves out the knob the other
 * axis drives.
 */
#include "palewick/panels/xy_pad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/painters.h"
#include "palewick/styles.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/pick_list.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace palewick::panels {
namespace {

using toolkit::HAlign;
using toolkit::Point;
using toolkit::Rectangle;

constexpr float kInset = 16;
constexpr float kFineFactor = 0.1f;
constexpr float kWheelStep = 0.03f;
constexpr float kPixelsPerLine = 40;
constexpr float kBaseTolerance = 0.002f;
constexpr Color BASE_LINE = Color::from_hex(0xCB63B6);
constexpr float kReadoutTextSize = 11;
constexpr float kAxisTextSize = 9;

// std::clamp returns a NaN unchanged, so NaN is mapped to 0 first; every pair and Mix value the
// pad sends passes through here.
float unit_clamp(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The axis labels, the readout and the axis rows all format normalized values through the
// parameter's own conversion rather than printing raw numbers.
std::string value_text(const framework::Param& param, float normalized) {
  return param.normalized_value_to_string(normalized, true);
}

}  // namespace

// ---- Geometry ----------------------------------------------------------------------

Rectangle pad_field(Rectangle bounds) {
  // Bounds of 280 x 280 at the origin give the field (16, 16, 248, 248). Bounds narrower than 32
  // px are floored at 1, so the divisions by width and height below never divide by zero.
  const float w = bounds.width - 2 * kInset, h = bounds.height - 2 * kInset;
  return {bounds.x + kInset, bounds.y + kInset, std::isnan(w) ? 1.0f : std::max(w, 1.0f),
          std::isnan(h) ? 1.0f : std::max(h, 1.0f)};
}

Point pad_point(Rectangle field, std::pair<float, float> pair) {
  // v is flipped because screen y grows downward: the pair (0.25, 0.75) in the field (16, 16, 248,
  // 248) lands at (78, 78).
  return {field.x + pair.first * field.width, field.y + (1 - pair.second) * field.height};
}

std::pair<float, float> pad_pair_at(Rectangle field, Point p) {
  // This is the inverse of pad_point: the point (78, 78) gives back (0.25, 0.75). A point left of
  // the field gives a negative u, which clamps to 0.
  return {unit_clamp((p.x - field.x) / field.width), unit_clamp(1 - (p.y - field.y) / field.height)};
}

// Dragging 24.8 px right across a 248 px field moves u by 0.1 * 0.1 = 0.01. Travel down the screen
// lowers v.
std::pair<float, float> pad_fine_step(Rectangle field, std::pair<float, float> from, toolkit::Vector travel) {
  const float du = travel.x / field.width * kFineFactor;
  const float dv = travel.y / field.height * kFineFactor;
  return {unit_clamp(from.first + du), unit_clamp(from.second - dv)};
}

float pad_wheel_mix(float mix_normalized, const toolkit::mouse::ScrollDelta& delta) {
  // A pixel delta of 120 counts as 3 lines, which moves Mix by 0.09.
  const float lines = delta.unit == toolkit::mouse::ScrollDelta::Unit::Lines ? delta.y : delta.y / kPixelsPerLine;
  return unit_clamp(mix_normalized + kWheelStep * lines);
}

Rectangle pad_readout_box(Rectangle bounds, Point puck, float text_width_px) {
  // The 16 px of width is 8 px on each side, matching the text at box.x + 8 in draw. The height of
  // 42 holds the two lines drawn at y + 13 and y + 29.
  const float w = std::max(0.0f, text_width_px) + 16, h = 42;
  float x = puck.x + 18;
  // With the puck at x = 250, a right edge of 280 and w = 100, 268 + 100 exceeds 276, so the box
  // moves to 250 - 18 - 100 = 132.
  if (x + w > bounds.right() - 4) x = puck.x - 18 - w;
  // A box too wide for either side is pinned 4 px inside the left edge and may cover the puck.
  x = std::max(x, bounds.x + 4);
  float y = puck.y - 54;
  // The box sits 54 px above the puck (42 of height plus a 12 px gap); when that would cross the
  // top, it goes 16 px below instead.
  if (y < bounds.y + 4) y = puck.y + 16;
  return {x, y, w, h};
}

// ---- The widget ------------------------------------------------------------------

std::pair<float, float> XyPad::base_pair() const {
  // These are the unmodulated values, so the Shift start and the home marker follow the stored
  // settings, not the live modulation.
  return {x_param_->unmodulated_normalized_value(), y_param_->unmodulated_normalized_value()};
}

std::pair<float, float> XyPad::shown_pair() const {
  const auto [bx, by] = base_pair();
  return {x_modulated.value_or(bx), y_modulated.value_or(by)};
}

toolkit::Node XyPad::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) {
  return toolkit::leaf::atomic(limits, size());
}

bool XyPad::is_dragging(const toolkit::Tree& tree) const { return tree.state_as<XyPadState>().dragging(); }

void XyPad::diff(toolkit::Tree& tree) const {
  // An open gesture survives a rebuild only while it still covers these same two parameters;
  // otherwise it is abandoned.
  tree.state_as<XyPadState>().gesture.abandon_unless({x_param_, y_param_});
}

toolkit::Interaction XyPad::mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                              toolkit::Cursor cursor, const Rectangle&) const {
  // The cursor stays Grabbing for the whole drag, even outside the bounds.
  if (tree.state_as<XyPadState>().dragging()) return toolkit::Interaction::Grabbing;
  if (cursor.is_over(layout.bounds())) return toolkit::Interaction::Crosshair;
  return toolkit::Interaction::None;
}

void XyPad::set_pair(std::pair<float, float> pair, toolkit::Shell<ParamEdit>& shell) const {
  set_param_normalized(shell, *x_param_, pair.first);
  set_param_normalized(shell, *y_param_, pair.second);
}

void XyPad::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                   toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const Rectangle&) {
  using namespace toolkit;
  // layout's bounds and the field are recomputed at every event, so a resized pad maps the cursor
  // through its current size.
  XyPadState& st = tree.state_as<XyPadState>();
  const Rectangle bounds = layout.bounds();
  const Rectangle field = pad_field(bounds);

  // Hover is tracked before any event-specific branch, so crossing the edge always redraws;
  // hovered then gates both presses and the wheel.
  const bool over = cursor.is_over(bounds);
  if (over != st.hovered) {
    st.hovered = over;
    shell.request_redraw();
  }

  // Modifiers are cached here because the mouse branches read Shift from the state, not from their
  // own events.
  if (const auto* m = event_as<keyboard::ModifiersChanged>(event)) {
    st.modifiers = m->modifiers;
    return;
  }
  if (const auto* p = event_as<mouse::ButtonPressed>(event)) {
    if (p->button != mouse::Button::Left || !st.hovered || !cursor.position()) return;
    const Point at = *cursor.position();
    // Passing the previous click lets Click::make detect a double click.
    st.last_click = mouse::Click::make(at, mouse::Button::Left, st.last_click);
    if (st.last_click->is_double()) {
      // The double click ends any gesture still open before resetting, so its begin never stays
      // unpaired.
      st.gesture.end(shell.messages());  // a drag whose release never came
      reset_param(shell, *x_param_);
      reset_param(shell, *y_param_);
    } else {
      // The gesture opens before set_pair, so the first jump falls between its begin and end.
      st.gesture.begin(shell.messages(), {x_param_, y_param_});
      if (st.modifiers.shift) {
        // With Shift held, nothing is sent on the press, and fine steps start from the stored
        // pair.
        st.current = base_pair();
      } else {
        st.current = pad_pair_at(field, at);
        set_pair(st.current, shell);
      }
      // This is the baseline for the first fine step's travel.
      st.last_cursor = at;
    }
    shell.capture_event();
    shell.request_redraw();
    return;
  }
  if (const auto* m = event_as<mouse::CursorMoved>(event)) {
    if (!st.dragging()) return;
    const Point at = m->position;
    // Shift is read at every move, so changing it mid-drag switches between relative fine steps
    // and absolute jumps. current stays unsnapped, so small fine steps add up even if a parameter
    // snaps.
    st.current = st.modifiers.shift ? pad_fine_step(field, st.current, at - st.last_cursor) : pad_pair_at(field, at);
    st.last_cursor = at;
    set_pair(st.current, shell);
    shell.capture_event();
    shell.request_redraw();
    return;
  }
  if (const auto* r = event_as<mouse::ButtonReleased>(event)) {
    // A release with no open gesture, such as the one after a double click, is left to other
    // widgets.
    if (r->button != mouse::Button::Left || !st.dragging()) return;
    st.gesture.end(shell.messages());
    shell.capture_event();
    shell.request_redraw();
    return;
  }
  if (const auto* w = event_as<mouse::WheelScrolled>(event)) {
    // Each wheel step is its own begin, set and end, computed from the unmodulated Mix. The wheel
    // is ignored mid-drag and when the pad has no Mix.
    if (!st.hovered || st.dragging() || mix_param_ == nullptr) return;
    const ParamRef mix = ParamRef::of(*mix_param_);
    shell.publish(ParamEdit::begin(mix));
    set_param_normalized(shell, *mix_param_, pad_wheel_mix(mix_param_->unmodulated_normalized_value(), w->delta));
    shell.publish(ParamEdit::end(mix));
    shell.capture_event();
  }
}

void XyPad::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                 const toolkit::Node& layout, toolkit::Cursor, const Rectangle& viewport) const {
  const XyPadState& st = tree.state_as<XyPadState>();
  const Rectangle b = layout.bounds();
  const Rectangle field = pad_field(b);
  const bool dragging = st.dragging();
  const bool lit = dragging || st.hovered;

  paint_screen(r, b);
  // The grid has five lines each way; only the centre lines use LINE.
  for (const float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    const Color c = f == 0.5f ? LINE : SURFACE;
    fill_vline(r, c, field.x + f * field.width, field.y, field.height);
    fill_hline(r, c, field.x, field.y + f * field.height, field.width);
  }

  const std::pair<float, float> shown = shown_pair();
  const std::pair<float, float> base = base_pair();
  const Point puck = pad_point(field, shown);
  // The halo is clipped to the field, so its glow never spills over the labels.
  r.with_layer(field, [&] {
    fill_disc(r, accent_.with_alpha(0.05f), puck.x, puck.y, dragging ? 39 : 30);
    fill_disc(r, accent_.with_alpha(0.08f), puck.x, puck.y, dragging ? 26 : 20);
  });
  // The crosshair runs from the field's left edge to the puck and from the puck down to the bottom
  // edge.
  fill_hline(r, accent_.with_alpha(0.45f), field.x, puck.y, puck.x - field.x);
  fill_vline(r, accent_.with_alpha(0.45f), puck.x, puck.y, field.bottom() - puck.y);

  // The home marker and its line appear only when modulation moves the puck more than 0.002 from
  // the stored pair on either axis.
  if (std::abs(shown.first - base.first) > kBaseTolerance || std::abs(shown.second - base.second) > kBaseTolerance) {
    const Point home = pad_point(field, base);
    stroke_line(r, BASE_LINE.with_alpha(0.7f), home.x, home.y, puck.x, puck.y, 1.5f);
    stroke_arc(r, TEXT_DIM, home.x, home.y, 5, 0, 2 * std::numbers::pi_v<float>, 1.5f);
  }
  if (lit) {
    stroke_arc(r, accent_.with_alpha(dragging ? 0.85f : 0.5f), puck.x, puck.y, 13.5f, 0,
               2 * std::numbers::pi_v<float>, 1.5f);
  }
  fill_disc(r, accent_, puck.x, puck.y, dragging ? 7.5f : 6.0f);

  const Rectangle clip = b.intersection(viewport);
  // The X axis's 0 and 1 texts sit under the field's ends; the Y axis's 1 and 0 texts sit at the
  // top and bottom of the left margin.
  draw_label(r, value_text(*x_param_, 0), GEIST_MONO, HAlign::Left, MID, kAxisTextSize, field.x, b.bottom() - 8, clip);
  draw_label(r, value_text(*x_param_, 1), GEIST_MONO, HAlign::Right, MID, kAxisTextSize, field.right(), b.bottom() - 8,
             clip);
  draw_label(r, value_text(*y_param_, 1), GEIST_MONO, HAlign::Left, MID, kAxisTextSize, b.x + 4, field.y + 6, clip);
  draw_label(r, value_text(*y_param_, 0), GEIST_MONO, HAlign::Left, MID, kAxisTextSize, b.x + 4,
             field.y + field.height - 6, clip);

  if (lit) {
    // The readout shows the shown (modulated) values, not the stored ones.
    const std::string line1 = fmt::format("{}  {}", x_label, value_text(*x_param_, shown.first));
    const std::string line2 = fmt::format("{}  {}", y_label, value_text(*y_param_, shown.second));
    const float text_w =
        std::max(text_width(line1, kReadoutTextSize), text_width(line2, kReadoutTextSize));
    const Rectangle box = pad_readout_box(b, puck, text_w);
    fill_rounded(r, box, SURFACE.with_alpha(0.96f), 6);
    const Rectangle text_clip = box.intersection(viewport);
    draw_label(r, line1, GEIST_MONO_MEDIUM, HAlign::Left, TEXT, kReadoutTextSize, box.x + 8, box.y + 13, text_clip);
    draw_label(r, line2, GEIST_MONO_MEDIUM, HAlign::Left, TEXT, kReadoutTextSize, box.x + 8, box.y + 29, text_clip);
  }
}

// ---- The axis rows and the pad block -------------------------------------------------

std::vector<AxisChoice> axis_choices(const std::vector<fernhook::params::FxKnob>& knobs, std::size_t excluded_index) {
  // With four knobs and excluded_index 1, this gives indices 0, 2 and 3. Each choice keeps its
  // original index, so a selection maps back to the right knob despite the gap.
  std::vector<AxisChoice> out;
  for (std::size_t i = 0; i < knobs.size(); ++i) {
    if (i != excluded_index) out.push_back({knobs[i].label, i});
  }
  return out;
}

float axis_shown_value(const PadContext& context, const fernhook::params::FxKnob& knob) {
  // Both checks are needed: a knob may have no target, and a panel may have no lookup.
  if (knob.target != fernhook::effects::kNoTarget && context.lookup) {
    if (const std::optional<float> v = context.lookup(knob.target)) return *v;
  }
  return knob.param->unmodulated_normalized_value();
}

toolkit::Element<ParamEdit> pad_axis_row(const PadContext& context, const framework::Param& axis_param,
                                         std::size_t current_index, std::size_t excluded_index, std::string letter) {
  using toolkit::Element;
  // current_index must be within knobs; it is not checked here.
  const fernhook::params::FxKnob& knob = context.knobs[current_index];
  toolkit::Row<ParamEdit> row;
  row.spacing(px6()).align_items(toolkit::Alignment::Center).width(toolkit::Length::fill());

  toolkit::Text<ParamEdit> tag(std::move(letter));
  tag.font(GEIST_MONO).size(CAPTION_SIZE).line_height(LINE_HEIGHT).color(context.accent);
  row.push(std::move(tag));

  const Color accent = context.accent;
  const ChoiceEdit edit = choice_edit(axis_param);
  // AxisChoice compares by index only, so the selection matches an option whatever its label.
  // Choosing one sends the knob's index as the axis parameter's choice edit.
  toolkit::PickList<AxisChoice, ParamEdit> list(
      axis_choices(context.knobs, excluded_index), AxisChoice{knob.label, current_index},
      [edit](AxisChoice c) { return edit(std::int32_t(c.index)); }, [](const AxisChoice& c) { return c.label; });
  list.width(toolkit::px(112))
      .padding(toolkit::Padding(2, 6))
      .text_size(CAPTION_SIZE)
      .font(GEIST)
      .look([accent](toolkit::PickListStatus s) { return pick_list_style(s, accent); })
      .menu_look(menu_style());
  row.push(std::move(list));
  // The spacer pushes the value text to the row's right end.
  row.push(toolkit::Space<ParamEdit>(toolkit::Length::fill(), toolkit::Length::shrink()));

  toolkit::Text<ParamEdit> value(value_text(*knob.param, axis_shown_value(context, knob)));
  value.font(GEIST_MONO).size(CAPTION_SIZE).line_height(LINE_HEIGHT).color(TEXT);
  row.push(std::move(value));
  return row;
}

const framework::FloatParam& effect_mix(const fernhook::params::FxParams& fx, fernhook::effects::EffectKind kind) {
  using fernhook::effects::EffectKind;
  switch (kind) {
    case EffectKind::Filter: return fx.filter.mix;
    case EffectKind::Distortion: return fx.dist.mix;
    case EffectKind::Chorus: return fx.chorus.mix;
    case EffectKind::Flanger: return fx.flanger.mix;
    case EffectKind::Delay: return fx.delay.mix;
    case EffectKind::Reverb: return fx.reverb.mix;
    case EffectKind::Eq: return fx.eq.mix;
    // Rotary, and any value outside the listed kinds, falls through to the rotary Mix after the
    // switch.
    case EffectKind::Rotary: break;
  }
  return fx.rotary.mix;
}

toolkit::Element<ParamEdit> xy_pad_column(const fernhook::params::FxParams& fx, fernhook::effects::EffectKind kind,
                                          const ModLookup& lookup, Color accent) {
  PadContext context{fx.knobs(kind), lookup, accent};
  const auto [xi, yi] = fx.pad_axes(kind);
  const fernhook::params::FxKnob& xk = context.knobs[xi];
  const fernhook::params::FxKnob& yk = context.knobs[yi];
  const auto modulated = [&](const fernhook::params::FxKnob& k) -> std::optional<float> {
    if (k.target == fernhook::effects::kNoTarget || !lookup) return std::nullopt;
    return lookup(k.target);
  };

  // The pad keeps pointers to these parameters, so fx must outlive the element.
  XyPad pad(*xk.param, *yk.param, &effect_mix(fx, kind), accent);
  pad.width(kPadSize).height(kPadSize);
  pad.x_modulated = modulated(xk);
  pad.y_modulated = modulated(yk);
  pad.x_label = xk.label;
  pad.y_label = yk.label;

  const fernhook::params::FxPadParams& axes = fx.pads[std::size_t(kind)];
  toolkit::Column<ParamEdit> column;
  column.width(toolkit::px(kPadSize)).spacing(px6());
  // Each row excludes the knob the other axis drives, so X and Y can never choose the same knob.
  column.push(pad_axis_row(context, axes.y, yi, xi, "Y"));
  column.push(std::move(pad));
  column.push(pad_axis_row(context, axes.x, xi, yi, "X"));
  toolkit::Text<ParamEdit> hint("Shift fine \u00b7 double-click reset \u00b7 wheel mix");
  hint.font(GEIST).size(CAPTION_SIZE).line_height(LINE_HEIGHT).color(MID);
  column.push(std::move(hint));
  return column;
}

}  // namespace palewick::panels
