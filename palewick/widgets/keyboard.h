#pragma once
// The piano keyboard along the bottom of the editor: white and black keys for
// a range of MIDI notes, the sounding keys lit, coloured zones over the keys
// (the Compact's manual bass), every C labelled with its octave.
//
// It emits KeyMessage: press a key to start its note, slide to another key to
// move the note there, slide off every key to end it (coming back onto a key
// with the button still down plays nothing), release to stop it. The
// editor maps the messages to its own and plays them:
//
//   Element<KeyMessage>(Keyboard().lit(lit).zones(zones).range(36, 96)).map(to_gui)
//
// Every press it reports is followed by exactly one release: sliding off the
// keys ends the note at once, and a release anywhere (outside the widget too)
// ends a note still sounding. A keyboard that leaves the view under a held
// key cannot report that release: its state hands the note to the thread's
// list of abandoned notes instead, which whoever plays its notes takes after
// every rebuild of the view and ends (take_abandoned_notes).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "palewick/palette.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

// A key went down or up.
struct KeyMessage {
  enum class Kind : std::uint8_t { Press, Release };
  Kind kind = Kind::Press;
  std::uint8_t note = 0;

  static KeyMessage press(std::uint8_t n) { return {Kind::Press, n}; }
  static KeyMessage release(std::uint8_t n) { return {Kind::Release, n}; }
  friend bool operator==(const KeyMessage&, const KeyMessage&) = default;
};

// A coloured, labelled note range drawn over the keys.
struct KeyZone {
  Color colour;
  std::uint8_t lowest = 0;
  std::uint8_t highest = 0;
  std::string label;
};

// ---- Look ------------------------------------------------------------------

// The colours of the keys. The normal set has light naturals and dark sharps;
// the reverse set (the Continental's) swaps them. Lit keys are the accent's in both.
struct KeyboardLook {
  Color white_base, white_face_top, white_face_bottom;
  Color black_body_top, black_body_bottom, black_face_top, black_face_bottom;
  Color label;
};
KeyboardLook keyboard_look(bool reverse_keys);

// ---- Persistent state --------------------------------------------------------

struct KeyboardState {
  bool pressed = false;         // the button went down on a key and is still down
  bool sounding = false;        // pressed_note's press was reported and its release not yet
  std::uint8_t pressed_note = 0;  // the key last pressed
  bool hovered = false;
  std::uint8_t hovered_note = 0;

  KeyboardState() = default;
  KeyboardState(const KeyboardState&) = delete;
  KeyboardState& operator=(const KeyboardState&) = delete;
  // A note still sounding goes to the thread's list of abandoned notes.
  ~KeyboardState();
};

// Whether notes of keyboards dropped under a held key wait on this thread.
bool has_abandoned_notes();
// Those notes, in the order their keyboards were dropped, handed over.
std::vector<std::uint8_t> take_abandoned_notes();

// ---- Geometry ----------------------------------------------------------------

// Where the keys lie: computed from the bounds and the range whenever the
// widget draws, handles an event or reports its cursor.
struct KeyboardLayout {
  toolkit::Rectangle bounds;
  std::uint8_t first = 0, last = 0;
  bool empty = true;  // a reversed range: no keys at all
  float white_width = 0;   // ww: the width over the number of white keys (1 when there are none)
  float black_width = 0;   // 0.6 ww
  float black_height = 0;  // 0.62 x the height
};

// Black keys are C#, D#, F#, G# and A#.
bool is_black(std::uint8_t note);
// The white index of a note: 7 per octave plus its place in the octave; for a
// black key, the index of the white key to its right.
int white_index(std::uint8_t note);

KeyboardLayout keyboard_layout(toolkit::Rectangle bounds, std::uint8_t lowest, std::uint8_t highest);
// A white key's whole span, or a black key's box (its top part only).
toolkit::Rectangle key_rect(const KeyboardLayout& layout, std::uint8_t note);
// The note under a point: a black key in its upper band, else the white key
// below; none outside the bounds (right and bottom edges exclusive) or the range.
std::optional<std::uint8_t> key_at(const KeyboardLayout& layout, toolkit::Point point);
// The horizontal span (left, right) a zone covers over the shown keys: it
// starts at a white key (a black first note moves to the next key) and ends
// at the right edge of a white key; none when nothing of it is shown.
std::optional<std::pair<float, float>> zone_extent(const KeyboardLayout& layout, std::uint8_t lowest,
                                                   std::uint8_t highest);
// "C4" for note 60: the C keys' label.
std::string c_label(std::uint8_t note);

// One line of Geist Mono 9 centred on (x, y), unclipped: key and zone labels.
void draw_key_label(toolkit::render::Renderer& r, std::string text, Color colour, float x, float y);
// From `top` on the top edge to `bottom` on the bottom edge.
toolkit::Gradient key_gradient(Color top, Color bottom);

// ---- The widget --------------------------------------------------------------

class Keyboard final : public toolkit::Widget<KeyMessage> {
 public:
  Keyboard() = default;

  Keyboard& zones(std::vector<KeyZone> z) {
    zones_ = std::move(z);
    return *this;
  }
  Keyboard& lit(const std::array<bool, 128>& flags) {
    lit_ = flags;
    return *this;
  }
  Keyboard& accent(Color c) {
    accent_ = c;
    return *this;
  }
  // The notes shown, both ends included; a lowest above the highest shows no key.
  Keyboard& range(std::uint8_t lowest, std::uint8_t highest) {
    lowest_ = lowest;
    highest_ = highest;
    return *this;
  }
  Keyboard& reverse_keys(bool reverse = true) {
    reverse_ = reverse;
    return *this;
  }
  Keyboard& width(toolkit::Length w) {
    width_ = w;
    return *this;
  }
  Keyboard& height(toolkit::Length h) {
    height_ = h;
    return *this;
  }

  toolkit::Sizing size() const override { return {width_, height_}; }
  toolkit::Node layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<KeyboardState>(); }
  toolkit::State state() const override { return toolkit::State::make<KeyboardState>(); }
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<KeyMessage>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  bool is_dragging(const toolkit::Tree& tree) const override;

 private:
  KeyboardLayout geometry(const toolkit::Node& node) const;
  // Lit: held by the audio side, or the note this widget's press sounds.
  bool is_lit(const KeyboardState& state, std::uint8_t note) const;

  std::vector<KeyZone> zones_;
  std::array<bool, 128> lit_{};
  Color accent_ = ACCENT;
  std::uint8_t lowest_ = 36, highest_ = 96;
  bool reverse_ = false;
  toolkit::Length width_ = toolkit::Length::fill();
  toolkit::Length height_ = toolkit::px(64);
};

}  // namespace palewick::widgets
