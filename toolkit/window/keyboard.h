#pragma once
// Keys and text through xkbcommon, from the X server's keyboard map.
#include <cstdint>
#include <optional>

#include "toolkit/core/event.h"

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace toolkit::window {

class Keyboard {
 public:
  Keyboard() = default;
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Sets up the XKB extension and loads the keymap; false when either fails
  // (keys then still arrive, without text).
  bool init(xcb_connection_t* conn);
  bool ready() const { return state_ != nullptr; }
  uint8_t event_base() const { return event_base_; }

  // Handles an XKB extension event (map or state change).
  void handle_xkb_event(const void* event);

  keyboard::KeyPressed press(uint32_t keycode);
  keyboard::KeyReleased release(uint32_t keycode);
  Modifiers modifiers() const;

 private:
  bool load_keymap();
  keyboard::Key key_of(uint32_t keycode) const;

  xcb_connection_t* conn_ = nullptr;
  xkb_context* ctx_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  int32_t device_ = -1;
  uint8_t event_base_ = 0;
};

// Modifiers from the state mask of a core pointer or key event.
Modifiers modifiers_from_mask(uint16_t mask);

}  // namespace toolkit::window
