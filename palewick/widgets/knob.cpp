/*
 * Implements the rotary knob widget: a parameter dial with an optional modulation ring, a value
 * row and a label row. Knob::update sends each event to move, press, release or wheel. These keep
 * the value drag, ring press and ring drag in KnobState and emit ParamEdit messages, with
 * st.gesture opened at the start of a drag and closed at its end. diff ends gestures that a
 * rebuild has left without their parameter. The face is two cached drawings, knob_body and
 * knob_dial, each redrawn only when the KnobFaceKeys it depends on change; the ring and the text
 * rows are drawn anew on every frame.
 */
#include "palewick/widgets/knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/params/range.h"

namespace palewick::widgets {
namespace {

using framework::clamp01;
using toolkit::Point;
using toolkit::Rectangle;
using toolkit::geometry::Fill;
using toolkit::geometry::Frame;
using toolkit::geometry::LinearGradient;
using toolkit::geometry::LineCap;
using toolkit::geometry::LineJoin;
using toolkit::geometry::Path;
using toolkit::geometry::Stroke;

constexpr float kPi = std::numbers::pi_v<float>;

// Layout: the rows under the face.
constexpr float kRowGap = 3;      // between the face and the value row
constexpr float kRowHeight = 15;  // each row
constexpr float kSideRoom = 12;   // the rows are this much wider than the face

// Radii, from the face's edge inwards.
constexpr float kArcInset = 3;     // the track and value arcs
constexpr float kRingInset = 6;    // the modulation ring
constexpr float kBodyInset = 8.5;  // the body
// The ring accepts the cursor within 1.5 px on either side of its radius.
constexpr float kRingHalfWidth = 1.5f;

// Gestures: 300 px of travel cover the range, 1500 px with Shift; a picked
// source's press becomes a drag after 3 px.
constexpr float kDragSpan = 300;
// With Shift, a drag moves a fifth as far: 300 / 0.2 = 1500 px for the whole range.
constexpr float kFineFactor = 0.2f;
constexpr float kPressSlop = 3;
constexpr float kWheelLine = 0.02f;  // a float knob's share of the range per wheel line

// The shown value, clamped; a value that is not a number shows as 0.
float shown(float v) { return std::isnan(v) ? 0.0f : clamp01(v); }

// An arc between two of our angles, in the toolkit's angles (0 at 3 o'clock).
Path arc_path(Point centre, float radius, float from, float to) {
  // Our angles start at 12 o'clock and run clockwise (see point_at); subtracting π/2 moves zero to
  // 3 o'clock. The ends are ordered so the arc always sweeps towards increasing angles.
  const float a = std::min(from, to) - kPi / 2, b = std::max(from, to) - kPi / 2;
  return Path().arc(centre, radius, a, b);
}

Stroke round_stroke(Color colour, float width) {
  return Stroke{}.with_color(colour).with_width(width).with_cap(LineCap::Round).with_join(LineJoin::Round);
}

LinearGradient vertical_gradient(Point centre, float radius) {
  return LinearGradient{{centre.x, centre.y - radius}, {centre.x, centre.y + radius}, {}};
}

// Cursor moves and every finger event carry a position. Mouse presses, releases and wheel events
// return none, and the caller falls back to the cursor.
std::optional<Point> event_position(const toolkit::Event& e) {
  using namespace toolkit;
  if (auto* m = event_as<mouse::CursorMoved>(e)) return m->position;
  if (auto* f = event_as<touch::FingerPressed>(e)) return f->position;
  if (auto* f = event_as<touch::FingerMoved>(e)) return f->position;
  if (auto* f = event_as<touch::FingerLifted>(e)) return f->position;
  if (auto* f = event_as<touch::FingerLost>(e)) return f->position;
  return std::nullopt;
}

}  // namespace

// ---- Look ----------------------------------------------------------------------

KnobLook knob_look(KnobStatus status, Color accent) {
  // Idle breaks out of the switch to the shared default after it.
  switch (status) {
    case KnobStatus::Disabled:
      return {TRACK, MID, MID, MID, 0.0f, true};
    case KnobStatus::Dragging:
      return {accent, accent, accent, TEXT_DIM, 0.08f, false};
    case KnobStatus::Hovered:
      return {accent, TEXT, TEXT, TEXT_DIM, 0.08f, true};
    case KnobStatus::Idle:
      break;
  }
  return {accent, TEXT, TEXT, TEXT_DIM, 0.0f, true};
}

// ---- Geometry ----------------------------------------------------------------------

toolkit::Size knob_size(float diameter, bool has_label, bool show_value) {
  // A label adds two rows (value and label); a value alone adds one. With diameter 40 and a label,
  // the size is 52 x 73.
  if (has_label) return {diameter + kSideRoom, diameter + kRowGap + 2 * kRowHeight};
  if (show_value) return {diameter + kSideRoom, diameter + kRowGap + kRowHeight};
  return {diameter, diameter};
}

Point face_centre(const Rectangle& bounds, float diameter) {
  // The face is centred horizontally and sits at the top, with the rows below it.
  return {bounds.x + bounds.width / 2, bounds.y + diameter / 2};
}

// Spans 270° clockwise: 0 maps to 1.25π (lower left), 0.5 to 2π (top) and 1 to 2.75π (lower
// right).
float value_angle(float normalized) { return 1.25f * kPi + normalized * 1.5f * kPi; }

Point point_at(Point centre, float radius, float angle) {
  return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

bool ring_hit(Point centre, float diameter, Point cursor) {
  // For diameter 40 the ring lies at radius 14, so distances from 12.5 to 15.5 hit.
  return std::fabs(cursor.distance(centre) - (diameter / 2 - kRingInset)) <= kRingHalfWidth;
}

namespace {

KnobLook face_look(const KnobFaceKeys& k) {
  // Disabled outranks dragging, and dragging outranks the highlight.
  const KnobStatus status = k.disabled    ? KnobStatus::Disabled
                            : k.dragging  ? KnobStatus::Dragging
                            : k.highlight ? KnobStatus::Hovered
                                          : KnobStatus::Idle;
  return knob_look(status, k.accent);
}

// Only the status flags are compared, so value, accent and bipolar changes keep the cached body.
bool same_body(const KnobFaceKeys& a, const KnobFaceKeys& b) {
  return a.highlight == b.highlight && a.dragging == b.dragging && a.disabled == b.disabled;
}
// The highlight is not compared, so hovering alone keeps the cached dial.
bool same_dial(const KnobFaceKeys& a, const KnobFaceKeys& b) {
  return a.accent == b.accent && a.value == b.value && a.bipolar == b.bipolar && a.dragging == b.dragging &&
         a.disabled == b.disabled;
}

}  // namespace

void knob_body(Frame& f, float diameter, const KnobFaceKeys& k) {
  const float r = diameter / 2, body = r - kBodyInset;
  const Point c{r, r};
  const KnobLook look = face_look(k);
  // The full track from 0 to 1 is part of the body; the value arc over it belongs to the dial.
  f.stroke(arc_path(c, r - kArcInset, value_angle(0), value_angle(1)), round_stroke(LINE, 3));

  // The well the body sits in, darker towards its top.
  const float well = body + 1.5f;
  f.fill(Path().circle(c, well), TRACK_DARK);
  LinearGradient well_shade = vertical_gradient(c, well);
  // The shading runs from 55% black at the well's top to clear at 30% of its height.
  well_shade.add_stop(0, Color::BLACK.with_alpha(0.55f)).add_stop(0.3f, Color::TRANSPARENT);
  f.fill(Path().circle(c, well), Fill{well_shade});

  // The shadow is the body's disc moved 1 px down, showing only below the body's lower edge.
  if (look.shadow) f.fill(Path().circle({c.x, c.y + 1}, body), SHADOW_TINT);

  LinearGradient body_shade = vertical_gradient(c, body);
  // body_lift blends both ends of the body's gradient towards white.
  body_shade.add_stop(0, lerp_color(RAISED_TOP, Color::WHITE, look.body_lift))
      .add_stop(1, lerp_color(RAISED_BOTTOM, Color::WHITE, look.body_lift));
  f.fill(Path().circle(c, body), Fill{body_shade});

  // The rim catches the light at the top and falls into shade at the bottom.
  LinearGradient rim = vertical_gradient(c, body);
  // Two stops at 0.5 switch from clear white to clear black, so the top half can only lighten and
  // the bottom half only darken.
  rim.add_stop(0, Color::WHITE.with_alpha(0.07f))
      .add_stop(0.5f, Color::WHITE.with_alpha(0))
      .add_stop(0.5f, Color::BLACK.with_alpha(0))
      .add_stop(1, Color::BLACK.with_alpha(0.28f));
  Stroke rim_stroke;
  rim_stroke.style = rim;
  rim_stroke.width = 1;
  // A 1 px stroke at radius body - 0.5 lies just inside the body's edge.
  f.stroke(Path().circle(c, body - 0.5f), rim_stroke);
}

void knob_dial(Frame& f, float diameter, const KnobFaceKeys& k) {
  const float r = diameter / 2, body = r - kBodyInset;
  const Point c{r, r};
  const KnobLook look = face_look(k);
  // A bipolar arc starts at the top (0.5), so it grows left or right from there.
  const float start = k.bipolar ? 0.5f : 0.0f;
  // No arc is drawn while the value sits at its start, e.g. 0 on a unipolar knob or 0.5 on a
  // bipolar one.
  if (std::fabs(k.value - start) > 0.001f) {
    f.stroke(arc_path(c, r - kArcInset, value_angle(start), value_angle(k.value)), round_stroke(look.value_arc, 3));
  }
  // The indicator runs from the centre out to 70% of the body's radius.
  f.stroke(Path::line(c, point_at(c, 0.7f * body, value_angle(k.value))), round_stroke(look.indicator, 2));
}

// ---- The widget ------------------------------------------------------------------

bool Knob::is_division() const { return param_->kind() != framework::ParamKind::Float; }

KnobStatus Knob::status(const KnobState& st) const {
  if (disabled_) return KnobStatus::Disabled;
  if (st.value_drag) return KnobStatus::Dragging;
  if (st.hovered) return KnobStatus::Hovered;
  return KnobStatus::Idle;
}

toolkit::Sizing Knob::size() const {
  const toolkit::Size s = knob_size(diameter_, label_.has_value(), show_value_);
  return {toolkit::px(s.width), toolkit::px(s.height)};
}

toolkit::Node Knob::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits&) {
  return toolkit::leaf::fixed(knob_size(diameter_, label_.has_value(), show_value_));
}

bool Knob::on_ring(const toolkit::Node& layout, std::optional<Point> cursor) const {
  // The ring can be hit only on an enabled knob that has both a route amount and a modulation arc.
  if (disabled_ || !route_amount_ || !mod_arc_ || !cursor) return false;
  return ring_hit(face_centre(layout.bounds(), diameter_), diameter_, *cursor);
}

bool Knob::is_dragging(const toolkit::Tree& tree) const {
  const auto& st = tree.state_as<KnobState>();
  // A ring press counts as dragging even before it passes the 3 px slop.
  return st.value_drag || st.ring_drag || st.ring_press;
}

toolkit::Interaction Knob::mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                             toolkit::Cursor cursor, const Rectangle&) const {
  using toolkit::Interaction;
  const auto& st = tree.state_as<KnobState>();
  const bool over = cursor.is_over(layout.bounds());
  // A disabled knob shows the idle cursor over itself and takes no input.
  if (disabled_) return over ? Interaction::Idle : Interaction::None;
  if (st.ring_drag) return Interaction::ResizingVertically;
  // In assign mode the whole knob acts as the ring.
  if (assign_ && over) return Interaction::ResizingVertically;
  if (on_ring(layout, cursor.position())) return Interaction::ResizingVertically;
  if (st.value_drag || over) return Interaction::Pointer;
  return Interaction::None;
}

void Knob::diff(toolkit::Tree& tree) const {
  // Rebuilt disabled (the host switched the effect off), for another
  // parameter (another layout or chain order put a knob here), or with no
  // route left to drag the ring of: the open gesture ends with the rebuild.
  auto& st = tree.state_as<KnobState>();
  if (disabled_) {
    // Every open drag ends, since update will take no further input.
    st.gesture.abandon();
    st.value_drag.reset();
    st.ring_drag.reset();
    st.ring_press.reset();
    return;
  }
  // abandon_unless decides from param_ whether the open gesture ends; when it reports that it did,
  // the value drag goes with it.
  if (st.value_drag && st.gesture.abandon_unless({param_})) st.value_drag.reset();
  if (st.ring_drag) {
    const framework::Param* amount = st.ring_drag->param.param;
    // A ring drag survives only while its amount is still this knob's route amount or its assign
    // amount.
    const bool still_here = amount == route_amount_ || (assign_ && amount == assign_->amount);
    if (!still_here) {
      st.gesture.abandon();
      st.ring_drag.reset();
    }
  }
}

void Knob::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
                  toolkit::Shell<ParamEdit>& shell, const Rectangle&) {
  using namespace toolkit;
  auto& st = tree.state_as<KnobState>();
  auto& out = shell.messages();

  if (disabled_) {
    // Its diff already ended a gesture the rebuild found open.
    st.gesture.end(out);
    st.value_drag.reset();
    st.ring_drag.reset();
    st.ring_press.reset();
    st.ring_hovered = false;
    if (st.hovered) {
      st.hovered = false;
      shell.request_redraw();
    }
    return;
  }

  if (auto* m = event_as<keyboard::ModifiersChanged>(event)) {
    st.modifiers = m->modifiers;
    return;
  }
  // The event's own position where it has one, else the cursor's.
  const std::optional<Point> at = event_position(event) ? event_position(event) : cursor.position();
  if (is_cursor_move(event)) return move(st, layout, *at, shell);
  if (is_left_press(event)) return press(st, layout, at, shell);
  if (is_left_release(event)) return release(st, layout, at, shell);
  if (auto* w = event_as<mouse::WheelScrolled>(event)) {
    // The wheel is ignored during a value drag and away from the knob.
    if (!st.value_drag && cursor.is_over(layout.bounds())) wheel(st, w->delta, shell);
    return;
  }
  if (event_as<mouse::CursorLeft>(event)) {
    // The pointer left the window: no highlight stays behind.
    if (st.hovered || st.ring_hovered) shell.request_redraw();
    st.hovered = st.ring_hovered = false;
  }
}

void Knob::move(KnobState& st, const toolkit::Node& layout, Point at, toolkit::Shell<ParamEdit>& shell) const {
  auto& out = shell.messages();
  const bool over = layout.bounds().contains(at);
  // Hover and ring hover are tracked separately, each redrawing only when it changes.
  if (over != st.hovered) {
    st.hovered = over;
    shell.request_redraw();
  }
  const bool ring = on_ring(layout, at);
  if (ring != st.ring_hovered) {
    st.ring_hovered = ring;
    shell.request_redraw();
  }
  const float k = st.modifiers.shift ? kFineFactor : 1.0f;

  if (st.ring_press && assign_ && assign_->amount) {
    KnobState::RingPress& p = *st.ring_press;
    // Travel is summed as Manhattan distance. Moves of (2, 0) then (1, 1) give 2, then 4, which is
    // past the 3 px slop.
    p.travel += std::fabs(at.x - p.last.x) + std::fabs(at.y - p.last.y);
    p.last = at;
    shell.capture_event();
    if (p.travel > kPressSlop) {
      // append_set_once is given the assign's add edits before the gesture on the amount begins.
      append_set_once(out, assign_->add);
      const framework::Param& amount = *assign_->amount;
      // A new route starts at amount 0; an existing one where the user left it.
      const float start =
          assign_->add.empty() ? amount.unmodulated_normalized_value() : amount.preview_normalized(0.0f);
      st.gesture.begin(out, {&amount});
      // The drag is anchored where the cursor is now, so the slop travel does not count towards
      // the amount.
      st.ring_drag = KnobState::RingDrag{ParamRef::of(amount), p.last, start};
      // Only one drag is ever open at a time: the value drag and the ring press give way to the
      // ring drag.
      st.value_drag.reset();
      st.ring_press.reset();
    }
  }

  if (st.ring_drag) {
    KnobState::RingDrag& d = *st.ring_drag;
    // Moving up raises the value: 30 px up adds 30 / 300 = 0.1, or 0.02 with Shift. The result is
    // clamped to 0..1.
    d.value = clamp01(d.value + (at.y - d.last.y) / -kDragSpan * k);
    d.last = at;
    // The amount goes out on every move, unsnapped: the route follows the hand.
    out.push_back(ParamEdit::set(d.param, d.value));
    shell.capture_event();
    shell.request_redraw();
  }

  if (st.value_drag) {
    KnobState::ValueDrag& d = *st.value_drag;
    d.value = clamp01(d.value + (at.y - d.last.y) / -kDragSpan * k);
    d.last = at;
    // A redraw is requested only when the setter actually appended an edit.
    const std::size_t before = out.size();
    if (is_division()) set_sync_division(out, *param_, d.value);
    else set_param_normalized(out, *param_, d.value);
    if (out.size() != before) shell.request_redraw();
    shell.capture_event();
  }
}

void Knob::press(KnobState& st, const toolkit::Node& layout, std::optional<Point> at,
                 toolkit::Shell<ParamEdit>& shell) const {
  auto& out = shell.messages();
  const bool over = at && layout.bounds().contains(*at);
  const Point point = at.value_or(Point{});
  // In assign mode, a press on the knob or its ring starts a ring press, not a value drag. move
  // turns it into a ring drag after the slop, and release turns a short press into a toggle.
  if (assign_ && (over || on_ring(layout, at))) {
    st.ring_press = KnobState::RingPress{point, 0.0f};
    shell.request_redraw();
    shell.capture_event();
    return;
  }
  // Without assign mode, a press on the ring starts a drag of route_amount_ at once; on_ring only
  // reports a hit when route_amount_ is set.
  if (!assign_ && on_ring(layout, at)) {
    st.gesture.begin(out, {route_amount_});
    st.value_drag.reset();
    st.ring_drag = KnobState::RingDrag{ParamRef::of(*route_amount_), point, route_amount_->unmodulated_normalized_value()};
    shell.request_redraw();
    shell.capture_event();
    return;
  }
  // Off the knob, the press is neither handled nor captured.
  if (!over) return;
  st.last_click = toolkit::mouse::Click::make(point, toolkit::mouse::Button::Left, st.last_click);
  // Only a double click resets: a third quick press (a triple) is a plain press.
  if (st.modifiers.ctrl || st.last_click->is_double()) {
    // Ctrl or a double click resets the parameter without opening a gesture.
    if (is_division()) reset_sync_division(out, *param_);
    else reset_param(out, *param_);
  } else {
    st.gesture.begin(out, {param_});
    st.ring_drag.reset();
    // The drag starts from the unmodulated value, not the modulated one the face shows.
    st.value_drag = KnobState::ValueDrag{point, param_->unmodulated_normalized_value()};
  }
  shell.capture_event();
}

void Knob::release(KnobState& st, const toolkit::Node& layout, std::optional<Point> at,
                   toolkit::Shell<ParamEdit>& shell) const {
  auto& out = shell.messages();
  // The release ends whichever state is open. A ring press that never passed the slop toggles the
  // assignment. A release with nothing open is left uncaptured.
  if (st.ring_drag) {
    st.gesture.end(out);
    st.ring_drag.reset();
  } else if (st.ring_press) {
    st.ring_press.reset();
    if (assign_) append_set_once(out, assign_->toggle);
  } else if (st.value_drag) {
    st.gesture.end(out);
    st.value_drag.reset();
    // The hover is set from the release point, which may lie outside the knob.
    st.hovered = at && layout.bounds().contains(*at);
    shell.request_redraw();
    shell.capture_event();
    return;
  } else {
    return;
  }
  // The ring hover is recomputed from the release point after a ring drag or ring press.
  st.ring_hovered = on_ring(layout, at);
  shell.request_redraw();
  shell.capture_event();
}

void Knob::wheel(KnobState& st, const toolkit::mouse::ScrollDelta& delta, toolkit::Shell<ParamEdit>& shell) const {
  auto& out = shell.messages();
  const bool division = is_division();
  float change;
  // Pixel scrolling follows drag speed (300 px for the whole range). A line on a division knob
  // moves one division: 5 values give 0.25 per line. Any other line moves 0.02.
  if (delta.unit == toolkit::mouse::ScrollDelta::Unit::Pixels) {
    change = delta.y / kDragSpan;
  } else if (division && param_->value_count() > 1) {
    change = delta.y / float(param_->value_count() - 1);  // one line, one division
  } else {
    change = delta.y * kWheelLine;
  }
  // Shift refines float knobs only; divisions keep their one-step lines.
  if (!division && st.modifiers.shift) change *= kFineFactor;
  // Small scrolls add up until the snapped value would change; a change that does not land on a
  // new value is kept for the next event.
  st.wheel_accum += change;
  const float candidate = clamp01(param_->unmodulated_normalized_value() + st.wheel_accum);
  // A division knob compares the division at the candidate with the current one; a float knob
  // compares snapped plain values.
  const bool changes =
      division ? division_of(index_of(*param_, candidate)) != division_of(std::int32_t(param_->unmodulated_plain_value()))
               : !(snapped_plain(*param_, candidate) == param_->unmodulated_plain_value());
  if (changes) {
    const ParamRef ref = ParamRef::of(*param_);
    // Each wheel step is a complete gesture, begin and end around its edit.
    out.push_back(ParamEdit::begin(ref));
    if (division) set_sync_division(out, *param_, candidate);
    else set_param_normalized(out, *param_, candidate);
    out.push_back(ParamEdit::end(ref));
    // Emptied only after a step lands, so leftover scroll never carries into a later step.
    st.wheel_accum = 0;
    shell.request_redraw();
  }
  // Captured even when nothing changed, so the wheel does not scroll what lies behind the knob.
  shell.capture_event();
}

// ---- Drawing ----------------------------------------------------------------------

void Knob::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                const toolkit::Node& layout, toolkit::Cursor, const Rectangle& viewport) const {
  const auto& st = tree.state_as<KnobState>();
  const Rectangle& b = layout.bounds();
  const KnobStatus s = status(st);
  const Point centre = face_centre(b, diameter_);
  const float radius = diameter_ / 2;

  // The highlight key is set while hovered or dragging. shown() maps a NaN value to 0.
  const KnobFaceKeys keys{accent_, shown(param_->normalized_value()),
                          s == KnobStatus::Hovered || s == KnobStatus::Dragging, s == KnobStatus::Dragging,
                          s == KnobStatus::Disabled, bipolar_};
  // A missing or changed key clears the cache, so the next draw rebuilds that drawing.
  if (!st.face_keys || !same_body(*st.face_keys, keys)) st.body.clear();
  if (!st.face_keys || !same_dial(*st.face_keys, keys)) st.dial.clear();
  st.face_keys = keys;
  const toolkit::Size square{diameter_, diameter_};
  // Both drawings use the diameter-sized square with the origin at its top left and are moved onto
  // the face by the translation below.
  toolkit::geometry::Geometry body = st.body.draw(square, [&](Frame& f) { knob_body(f, diameter_, keys); });
  toolkit::geometry::Geometry dial = st.dial.draw(square, [&](Frame& f) { knob_dial(f, diameter_, keys); });
  r.with_translation({centre.x - radius, b.y}, [&] {
    r.draw_geometry(std::move(body));
    r.draw_geometry(std::move(dial));
  });

  // The ring and its borders are drawn only on an enabled knob that has an arc, an emphasis or an
  // outline to show.
  if (!disabled_ && (mod_arc_ || emphasized_ || outline_)) draw_ring(r, st, centre);
  if (label_ || show_value_) draw_rows(r, knob_look(s, accent_), b, viewport);
}

void Knob::draw_ring(toolkit::render::Renderer& r, const KnobState& st, Point centre) const {
  // Drawn in the face's own square, like the face, so that equal rings on
  // different knobs are the same drawing to the back end.
  const float radius = diameter_ / 2, ring = radius - kRingInset;
  const Point c{radius, radius};
  Frame f(toolkit::Size{diameter_, diameter_});
  if (mod_arc_) {
    // A single colour is used as is; none or several fall back to TEXT_DIM.
    const Color colour = mod_arc_->colours.size() == 1 ? mod_arc_->colours.front() : TEXT_DIM;
    float from = mod_arc_->from, to = mod_arc_->to;
    // A NaN end collapses onto the other. When both are NaN, neither the arc nor the dot is drawn.
    if (std::isnan(from)) from = to;
    if (std::isnan(to)) to = from;
    const float lo = std::min(from, to), hi = std::max(from, to);
    const bool interactive = route_amount_ || assign_;
    const bool emphasised = st.ring_drag || st.ring_hovered || (st.hovered && assign_);
    // A span under 0.001 is drawn as a dot of radius 2 at that value.
    if (hi - lo > 0.001f) {
      // The arc thickens to 3 px only when emphasised on a knob whose ring can be dragged.
      f.stroke(arc_path(c, ring, value_angle(clamp01(lo)), value_angle(clamp01(hi))),
               round_stroke(colour, emphasised && interactive ? 3.0f : 2.0f));
    } else if (!std::isnan(lo)) {
      f.fill(Path().circle(point_at(c, ring, value_angle(clamp01(lo))), 2), colour);
    }
    if (mod_marker_ && !std::isnan(*mod_marker_)) {
      f.fill(Path().circle(point_at(c, ring, value_angle(clamp01(*mod_marker_))), 2.5f), TEXT);
    }
  }
  // The solid accent circle takes precedence over the dashed outline.
  if (emphasized_) {
    f.stroke(Path().circle(c, radius - 0.5f), round_stroke(accent_, 1));
  } else if (outline_) {
    f.stroke(Path().circle(c, radius - 0.5f), round_stroke(*outline_, 1).with_dash({3, 2.5f}));
  }
  r.with_translation({centre.x - radius, centre.y - radius}, [&] { r.draw_geometry(f.into_geometry()); });
}

void Knob::draw_rows(toolkit::render::Renderer& r, const KnobLook& look, const Rectangle& b,
                     const Rectangle& viewport) const {
  const float cx = b.x + b.width / 2;
  const auto row = [&](std::string text, toolkit::Font font, Color colour, float centre_y) {
    // The text box is twice the knob's width, centred on it, so long values can spill past its
    // sides; it is clipped only to the viewport.
    toolkit::render::Text item{std::move(text),       {2 * b.width, kRowHeight}, text_size_, LINE_HEIGHT, font,
                               toolkit::HAlign::Center, toolkit::VAlign::Center};
    const Rectangle box{cx - b.width, centre_y - kRowHeight / 2, 2 * b.width, kRowHeight};
    r.fill_text(std::move(item), {cx, centre_y}, colour, box.intersection(viewport));
  };
  // The value row comes first, just below the face and the gap; the label row, when present, goes
  // under it.
  const float top = b.y + diameter_ + kRowGap;
  row(param_->value_text(), GEIST_MONO, look.value_text, top + kRowHeight / 2);
  if (label_) row(*label_, label_font_, look.label_text, top + kRowHeight * 1.5f);
}

}  // namespace palewick::widgets
