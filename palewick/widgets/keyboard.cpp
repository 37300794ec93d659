/*
 * Lays out, draws and drives the piano keyboard widget. keyboard_layout turns the widget's bounds
 * and note range into a KeyboardLayout. key_rect, key_at and zone_extent all read that layout, so
 * drawing, hit testing and the cursor query share one geometry, rebuilt on each call.
 * Keyboard::update keeps the press and hover in KeyboardState and publishes paired press and
 * release KeyMessages through its sound and silence steps. KeyboardState's destructor pushes a
 * note that is still sounding onto a per-thread list, which has_abandoned_notes and
 * take_abandoned_notes expose. Drawing paints the white keys, then the black keys over them, then
 * the zones over both.
 */
#include "palewick/widgets/keyboard.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace palewick::widgets {
namespace {

using toolkit::Point;
using toolkit::Radius;
using toolkit::Rectangle;
using toolkit::render::Border;
using toolkit::render::Quad;

constexpr Color rgb(float r, float g, float b) { return {r, g, b, 1}; }
// Red, green and blue times k; alpha kept.
Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
// Red, green and blue raised by h: the hover brightening.
Color lifted(Color c, float h) { return {c.r + h, c.g + h, c.b + h, c.a}; }

// Each pitch class's step among the octave's seven white keys. A black pitch class shares the step
// of the white key to its right, so C# (1) gets 1, like D (2).
constexpr std::array<int, 12> kWhiteStep{0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr Color kZoneLabel{0.08f, 0.09f, 0.10f, 1};

// The border is transparent and zero wide, so only the fill and the corner radius matter.
Quad shape(Rectangle bounds, Radius radius) { return Quad{bounds, Border{Color::TRANSPARENT, 0, radius}, {}}; }
constexpr Radius bottom_corners(float r) { return Radius(0, 0, r, r); }

// No key when the cursor has no position.
std::optional<std::uint8_t> pointer_key(const KeyboardLayout& layout, toolkit::Cursor cursor) {
  const std::optional<Point> p = cursor.position();
  return p ? key_at(layout, *p) : std::nullopt;
}

// Per thread, as the editor's window thread is the only one that drops widget state.
std::vector<std::uint8_t>& abandoned_notes() {
  // thread_local gives each thread its own list. A destructor therefore records its note on
  // whichever thread drops the state.
  thread_local std::vector<std::uint8_t> notes;
  return notes;
}

}  // namespace

KeyboardState::~KeyboardState() {
  // Only a note whose press was reported needs a release. After sliding off the keys, pressed_note
  // stays recorded but sounding is false, so nothing is added.
  if (sounding) abandoned_notes().push_back(pressed_note);
}

bool has_abandoned_notes() { return !abandoned_notes().empty(); }

// The exchange hands over the list and leaves an empty one behind, so each abandoned note is taken
// exactly once.
std::vector<std::uint8_t> take_abandoned_notes() { return std::exchange(abandoned_notes(), {}); }

KeyboardLook keyboard_look(bool reverse_keys) {
  const Color light_base = rgb(0.62f, 0.65f, 0.69f);
  const Color light_top = rgb(0.74f, 0.76f, 0.79f);
  const Color light_bottom = rgb(0.86f, 0.875f, 0.89f);
  const Color dark_base = rgb(0.06f, 0.065f, 0.075f);
  const Color dark_body_bottom = rgb(0.1f, 0.11f, 0.12f);
  const Color dark_top = rgb(0.12f, 0.13f, 0.15f);
  const Color dark_bottom = rgb(0.2f, 0.215f, 0.235f);
  if (reverse_keys) {
    // Reversed, the naturals take the dark colours and the sharps take the light ones. Both black
    // body colours are light_base, so the reversed sharp's body has no gradient.
    return {dark_base, dark_top, dark_bottom, light_base, light_base, light_top, light_bottom, rgb(0.55f, 0.58f, 0.62f)};
  }
  return {light_base, light_top, light_bottom, dark_base, dark_body_bottom, dark_top, dark_bottom, rgb(0.47f, 0.5f, 0.54f)};
}

bool is_black(std::uint8_t note) {
  // Pitch class with C at 0: note 60 gives 0, and note 61 gives 1, a black key.
  const int pc = note % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Note 60 gives 7*5 + 0 = 35. Note 61 (black) gives 7*5 + 1 = 36, the same as note 62, the white
// key to its right.
int white_index(std::uint8_t note) { return 7 * (note / 12) + kWhiteStep[note % 12]; }

KeyboardLayout keyboard_layout(Rectangle bounds, std::uint8_t lowest, std::uint8_t highest) {
  KeyboardLayout l;
  l.bounds = bounds;
  l.first = lowest;
  // The top end is capped at the highest MIDI note. The bottom end is not, so a lowest above 127
  // leaves the range empty.
  l.last = std::min<std::uint8_t>(highest, 127);
  l.empty = l.first > l.last;
  int whites = 0;
  if (!l.empty) {
    for (int n = l.first; n <= l.last; ++n) whites += is_black(std::uint8_t(n)) ? 0 : 1;
  }
  // A range of black keys only (e.g. 61..61) has no white keys; the divisor falls back to 1, so
  // white_width is the whole width.
  l.white_width = bounds.width / float(whites > 0 ? whites : 1);
  l.black_width = 0.6f * l.white_width;
  l.black_height = 0.62f * bounds.height;
  return l;
}

Rectangle key_rect(const KeyboardLayout& l, std::uint8_t note) {
  // Offsets count whole white keys from the first note. With first 36, note 38 starts 1 ww from
  // the left. Black note 37 has white index 22 too, so its box is centred on that same edge, the
  // boundary between 36 and 38: it runs from 0.7 ww to 1.3 ww.
  const float edge = l.bounds.x + float(white_index(note) - white_index(l.first)) * l.white_width;
  if (is_black(note)) return {edge - l.black_width / 2, l.bounds.y, l.black_width, l.black_height};
  return {edge, l.bounds.y, l.white_width, l.bounds.height};
}

std::optional<std::uint8_t> key_at(const KeyboardLayout& l, Point p) {
  if (l.empty || !l.bounds.contains(p)) return std::nullopt;
  // Black boxes overlap the tops of the white keys, so within their band they are tested first and
  // take precedence.
  if (p.y < l.bounds.y + l.black_height) {
    for (int n = l.first; n <= l.last; ++n) {
      if (!is_black(std::uint8_t(n))) continue;
      const Rectangle box = key_rect(l, std::uint8_t(n));
      // Half-open spans: a point on a shared edge belongs to the key on its right.
      if (box.x <= p.x && p.x < box.right()) return std::uint8_t(n);
    }
  }
  // Below the black band, or in the gaps between black boxes, the point falls to the white key
  // whose whole-width span contains it.
  for (int n = l.first; n <= l.last; ++n) {
    if (is_black(std::uint8_t(n))) continue;
    const Rectangle span = key_rect(l, std::uint8_t(n));
    if (span.x <= p.x && p.x < span.right()) return std::uint8_t(n);
  }
  return std::nullopt;
}

std::optional<std::pair<float, float>> zone_extent(const KeyboardLayout& l, std::uint8_t lowest,
                                                   std::uint8_t highest) {
  if (l.empty) return std::nullopt;
  // Clipped to the shown range. A black first note moves up one key, but never past last.
  int a = std::max<int>(lowest, l.first);
  if (is_black(std::uint8_t(a))) a = std::min<int>(a + 1, l.last);
  int b = std::min<int>(highest, l.last);
  // A black last note moves down to the white key below it. For a zone 37..42 over a range
  // starting at 36, a becomes 38 and b becomes 41, so the span runs from the left edge of 38 to
  // the right edge of 41.
  if (is_black(std::uint8_t(b))) b -= 1;
  if (a > b || b < 0) return std::nullopt;
  const float left = key_rect(l, std::uint8_t(a)).x;
  const float right = key_rect(l, std::uint8_t(b)).right();
  // The negated test also rejects NaN edges.
  if (!(left < right)) return std::nullopt;
  return std::pair{left, right};
}

// Octave is note / 12 - 1: 60 gives C4, and note 0 gives C-1.
std::string c_label(std::uint8_t note) { return fmt::format("C{}", int(note / 12) - 1); }

void draw_key_label(toolkit::render::Renderer& r, std::string text, Color colour, float x, float y) {
  // A huge text box and a clip rectangle centred on the origin, so a label is never wrapped or cut
  // off.
  constexpr float kUnbounded = 1e9f;
  r.fill_text(toolkit::render::Text{std::move(text), {kUnbounded, 18}, 9, LINE_HEIGHT, GEIST_MONO,
                                    toolkit::HAlign::Center, toolkit::VAlign::Center},
              {x, y}, colour, {-kUnbounded / 2, -kUnbounded / 2, kUnbounded, kUnbounded});
}

toolkit::Gradient key_gradient(Color top, Color bottom) { return toolkit::Gradient::vertical(top, bottom); }

// ---- Keyboard -------------------------------------------------------------

toolkit::Node Keyboard::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) {
  // An atomic leaf sized from size() within the given limits.
  return toolkit::leaf::atomic(limits, size());
}

KeyboardLayout Keyboard::geometry(const toolkit::Node& node) const {
  return keyboard_layout(node.bounds(), lowest_, highest_);
}

bool Keyboard::is_lit(const KeyboardState& st, std::uint8_t note) const {
  // Masking with 127 keeps the index inside the 128 flags for any uint8 note.
  return lit_[note & 127] || (st.sounding && st.pressed_note == note);
}

void Keyboard::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                    const toolkit::Node& node, toolkit::Cursor cursor, const Rectangle&) const {
  const auto& st = tree.state_as<KeyboardState>();
  const KeyboardLayout l = geometry(node);
  const Rectangle& b = l.bounds;
  // The dark backdrop is painted even for an empty range; it also shows through the gaps between
  // keys.
  r.fill_quad(shape(b, bottom_corners(3)), TRACK_DARK);
  if (l.empty) return;

  const KeyboardLook look = keyboard_look(reverse_);
  const std::optional<std::uint8_t> hovered = pointer_key(l, cursor);
  // Octave labels only when white keys are at least 15 px wide and the keyboard at least 44 px
  // tall.
  const bool labels = l.white_width >= 15 && b.height >= 44;

  for (int n = l.first; n <= l.last; ++n) {
    const auto note = std::uint8_t(n);
    if (is_black(note)) continue;
    const Rectangle span = key_rect(l, note);
    // A half pixel inset on each side and one pixel less width leave a 1 px gap where the backdrop
    // shows between white keys.
    const float x = span.x + 0.5f;
    const float w = l.white_width - 1;
    const bool lit = is_lit(st, note);
    if (lit) {
      // A lit white key is a single quad, 1 px short of the bottom, shading from 78% of the accent
      // at the top to the full accent.
      r.fill_quad(shape({x, b.y, w, b.height - 1}, bottom_corners(3)), key_gradient(scaled(accent_, 0.78f), accent_));
    } else {
      const float h = hovered == note ? 0.05f : 0.0f;
      // The base is full height and the face 4 px shorter on top of it, so the base shows as a 4
      // px lip at the bottom; a hovered face is lifted by 0.05.
      r.fill_quad(shape({x, b.y, w, b.height}, bottom_corners(3)), look.white_base);
      r.fill_quad(shape({x, b.y, w, b.height - 4}, bottom_corners(1)),
                  key_gradient(lifted(look.white_face_top, h), lifted(look.white_face_bottom, h)));
    }
    if (labels && note % 12 == 0) {
      // On a lit key the label darkens with the key, so it stays readable on the accent.
      draw_key_label(r, c_label(note), lit ? scaled(accent_, 0.4f) : look.label, span.center().x, b.bottom() - 11.2f);
    }
  }

  for (int n = l.first; n <= l.last; ++n) {
    const auto note = std::uint8_t(n);
    if (!is_black(note)) continue;
    const Rectangle box = key_rect(l, note);
    const bool lit = is_lit(st, note);
    // A dark quad 1 px wider on each side and 1 px lower outlines the black key against the white
    // keys.
    r.fill_quad(shape({box.x - 1, box.y, box.width + 2, box.height + 1}, bottom_corners(3)), TRACK_DARK);
    r.fill_quad(shape(box, 2.5f), lit ? key_gradient(scaled(accent_, 0.35f), scaled(accent_, 0.5f))
                                      : key_gradient(look.black_body_top, look.black_body_bottom));
    const float inset = std::max(0.12f * l.black_width, 1.5f);
    // The face leaves 6 px of the body showing at the bottom, only 2.5 px when lit, so a sounding
    // key looks pressed down.
    const Rectangle face{box.x + inset, box.y, box.width - 2 * inset, box.height - (lit ? 2.5f : 6.0f)};
    const float h = hovered == note ? 0.06f : 0.0f;
    r.fill_quad(shape(face, 2), lit ? key_gradient(scaled(accent_, 0.75f), accent_)
                                    : key_gradient(lifted(look.black_face_top, h), lifted(look.black_face_bottom, h)));
  }

  for (const KeyZone& zone : zones_) {
    const auto span = zone_extent(l, zone.lowest, zone.highest);
    if (!span) continue;
    const auto [left, right] = *span;
    r.fill_quad(shape({left, b.y, right - left, b.height}, 0), zone.colour.with_alpha(0.28f));
    r.fill_quad(shape({right - 1, b.y, 2, b.height}, 0), zone.colour);
    // A zone label is drawn only when the zone is wider than 6 px per character plus 2: a
    // 4-character label needs more than 26 px.
    if (right - left - 2 > 6.0f * float(zone.label.size())) {
      draw_key_label(r, zone.label, kZoneLabel, (left + right) / 2, b.bottom() - 12);
    }
  }
}

void Keyboard::update(toolkit::Tree& tree, const toolkit::Event& e, const toolkit::Node& node, toolkit::Cursor cursor,
                      toolkit::Shell<KeyMessage>& shell, const Rectangle&) {
  using namespace toolkit;
  auto& st = tree.state_as<KeyboardState>();
  const KeyboardLayout l = geometry(node);

  // Ends the sounding note, if any; the pressed note stays recorded.
  const auto silence = [&] {
    if (!st.sounding) return;
    st.sounding = false;
    shell.publish(KeyMessage::release(st.pressed_note));
    shell.request_redraw();
  };
  const auto sound = [&](std::uint8_t note) {
    // The note is recorded before its press goes out, so the destructor and the next silence
    // always know which note to end.
    st.pressed_note = note;
    st.sounding = true;
    shell.publish(KeyMessage::press(note));
    shell.request_redraw();
  };

  std::optional<Point> moved;
  // Finger moves are handled like cursor moves.
  if (auto* m = event_as<mouse::CursorMoved>(e)) moved = m->position;
  else if (auto* f = event_as<touch::FingerMoved>(e)) moved = f->position;
  // Leaving the window is handled as a move that hits no key, so it ends a held note and the
  // hover.
  if (moved || event_as<mouse::CursorLeft>(e)) {
    const std::optional<std::uint8_t> hit = moved ? key_at(l, *moved) : std::nullopt;
    // Sliding onto another key moves the note there; off every key it ends,
    // and the press with it: coming back with the button down sounds nothing.
    if (st.pressed && hit != st.pressed_note) {
      silence();
      st.pressed = hit.has_value();
      if (hit) sound(*hit);
    }
    // Redraws only when the hover actually appears, goes or moves to another key.
    if (!hit && st.hovered) {
      st.hovered = false;
      shell.request_redraw();
    } else if (hit && (!st.hovered || st.hovered_note != *hit)) {
      st.hovered = true;
      st.hovered_note = *hit;
      shell.request_redraw();
    }
    return;
  }

  if (is_left_press(e)) {
    std::optional<Point> at = cursor.position();
    // A touch press carries its own position, which is used in place of the cursor's.
    if (auto* f = event_as<touch::FingerPressed>(e)) at = f->position;
    const std::optional<std::uint8_t> hit = at ? key_at(l, *at) : std::nullopt;
    if (!hit) return;
    silence();  // a second press (a finger beside the mouse) never leaves the first note hanging
    st.pressed = true;
    sound(*hit);
    // The press is captured only when it hit a key; a press beside the keys passes on to other
    // widgets.
    shell.capture_event();
    return;
  }

  // A release is handled only after this keyboard's own press. pressed is cleared first, so the
  // press is over even if no note is sounding.
  if (is_left_release(e) && st.pressed) {
    st.pressed = false;
    silence();
    shell.capture_event();
  }
}

toolkit::Interaction Keyboard::mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& node,
                                                 toolkit::Cursor cursor, const Rectangle&) const {
  // The pointer stays while a press is held, even off the keys.
  if (tree.state_as<KeyboardState>().pressed) return toolkit::Interaction::Pointer;
  return pointer_key(geometry(node), cursor) ? toolkit::Interaction::Pointer : toolkit::Interaction::None;
}

bool Keyboard::is_dragging(const toolkit::Tree& tree) const { return tree.state_as<KeyboardState>().pressed; }

}  // namespace palewick::widgets
