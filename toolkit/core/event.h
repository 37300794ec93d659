#pragma once
// Window events as the widgets see them. Every event is broadcast to every
// widget; a widget that handles one marks it captured, which only changes the
// status that later widgets and the subscriptions see.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "toolkit/core/geometry.h"

namespace toolkit {

enum class Status : uint8_t { Ignored, Captured };

struct Modifiers {
  bool shift = false, ctrl = false, alt = false, logo = false;
  friend bool operator==(Modifiers, Modifiers) = default;
};

namespace mouse {

enum class Button : uint8_t { Left, Right, Middle, Back, Forward, Other };

// A wheel step in lines (a notched wheel) or in pixels (touchpads); positive y scrolls up.
struct ScrollDelta {
  enum class Unit : uint8_t { Lines, Pixels };
  Unit unit = Unit::Lines;
  float x = 0, y = 0;
};

struct CursorMoved { Point position; };
struct CursorEntered {};
struct CursorLeft {};
struct ButtonPressed { Button button = Button::Left; };
struct ButtonReleased { Button button = Button::Left; };
struct WheelScrolled { ScrollDelta delta; };

using Event = std::variant<CursorMoved, CursorEntered, CursorLeft, ButtonPressed, ButtonReleased, WheelScrolled>;

}  // namespace mouse

namespace touch {

struct FingerPressed { uint64_t id = 0; Point position; };
struct FingerMoved { uint64_t id = 0; Point position; };
struct FingerLifted { uint64_t id = 0; Point position; };
struct FingerLost { uint64_t id = 0; Point position; };

using Event = std::variant<FingerPressed, FingerMoved, FingerLifted, FingerLost>;

}  // namespace touch

namespace keyboard {

enum class Named : uint8_t {
  Enter, Escape, Tab, Backspace, Delete, Home, End,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight, PageUp, PageDown, Space,
};

// A named key, or the character the key stands for (lower case, unshifted).
struct Key {
  std::optional<Named> named;
  std::string character;
  bool is(Named n) const { return named && *named == n; }
};

struct KeyPressed {
  Key key;
  Modifiers modifiers;
  std::string text;  // what the key types with the current modifiers and layout; empty for none
};
struct KeyReleased {
  Key key;
  Modifiers modifiers;
};
struct ModifiersChanged { Modifiers modifiers; };

using Event = std::variant<KeyPressed, KeyReleased, ModifiersChanged>;

}  // namespace keyboard

namespace window {

struct Moved { Point position; };
struct Resized { Size size; };  // the new logical size
struct Focused {};
struct Unfocused {};

using Event = std::variant<Moved, Resized, Focused, Unfocused>;

}  // namespace window

using Event = std::variant<mouse::Event, touch::Event, keyboard::Event, window::Event>;

// Helpers for the common look-ups, so widgets read as rules, not variant plumbing.
template <class T>
const T* event_as(const Event& e) {
  if constexpr (std::is_same_v<T, mouse::CursorMoved> || std::is_same_v<T, mouse::CursorEntered> ||
                std::is_same_v<T, mouse::CursorLeft> || std::is_same_v<T, mouse::ButtonPressed> ||
                std::is_same_v<T, mouse::ButtonReleased> || std::is_same_v<T, mouse::WheelScrolled>) {
    auto* m = std::get_if<mouse::Event>(&e);
    return m ? std::get_if<T>(m) : nullptr;
  } else if constexpr (std::is_same_v<T, touch::FingerPressed> || std::is_same_v<T, touch::FingerMoved> ||
                       std::is_same_v<T, touch::FingerLifted> || std::is_same_v<T, touch::FingerLost>) {
    auto* t = std::get_if<touch::Event>(&e);
    return t ? std::get_if<T>(t) : nullptr;
  } else if constexpr (std::is_same_v<T, keyboard::KeyPressed> || std::is_same_v<T, keyboard::KeyReleased> ||
                       std::is_same_v<T, keyboard::ModifiersChanged>) {
    auto* k = std::get_if<keyboard::Event>(&e);
    return k ? std::get_if<T>(k) : nullptr;
  } else {
    auto* w = std::get_if<window::Event>(&e);
    return w ? std::get_if<T>(w) : nullptr;
  }
}

inline bool is_left_press(const Event& e) {
  auto* p = event_as<mouse::ButtonPressed>(e);
  return (p && p->button == mouse::Button::Left) || event_as<touch::FingerPressed>(e);
}
inline bool is_left_release(const Event& e) {
  auto* r = event_as<mouse::ButtonReleased>(e);
  return (r && r->button == mouse::Button::Left) || event_as<touch::FingerLifted>(e) ||
         event_as<touch::FingerLost>(e);
}
inline bool is_cursor_move(const Event& e) {
  return event_as<mouse::CursorMoved>(e) || event_as<touch::FingerMoved>(e);
}

}  // namespace toolkit
