/*
 * Tracks the X keyboard through XKB: init sets up the extension, loads the core keyboard's keymap
 * and state and subscribes to keymap and state changes; handle_xkb_event reloads or updates them;
 * press, release and modifiers turn keycodes and the current state into toolkit key events. Every
 * lookup goes through state_, and without it keys and modifiers come back empty.
 * modifiers_from_mask converts a core X modifier mask with no XKB state at all.
 */
#include "toolkit/window/keyboard.h"

#include <xcb/xcb.h>
// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// After the libraries' headers: their functions come from the table loaded at run time.
#include "toolkit/window/x11_calls.h"

namespace toolkit::window {

// Released in reverse order of creation: state, keymap, context.
Keyboard::~Keyboard() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (ctx_) xkb_context_unref(ctx_);
}

bool Keyboard::init(xcb_connection_t* conn) {
  // The XKB functions come from the table loaded at run time; without them there is no keyboard.
  if (!x11::api.xkb) return false;
  conn_ = conn;
  uint8_t first_error = 0;
  // Also stores the extension's first event code in event_base_.
  if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &event_base_, &first_error))
    return false;
  ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!ctx_) return false;
  device_ = xkb_x11_get_core_keyboard_device_id(conn);
  // A negative id means no core keyboard device was found.
  if (device_ < 0) return false;
  if (!load_keymap()) return false;

  // Follow layout switches and modifier changes made anywhere.
  const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                          XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  const uint16_t map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                             XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                             XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  // The three kinds are named both as affected and as selected in full, and the same map parts for
  // map notifies.
  xcb_xkb_select_events(conn, xcb_xkb_id_t(device_), events, 0, events, map_parts, map_parts, nullptr);
  return true;
}

bool Keyboard::load_keymap() {
  // Both are built before anything is replaced, so a failed reload keeps the old keymap and state.
  xkb_keymap* km = xkb_x11_keymap_new_from_device(ctx_, conn_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!km) return false;
  xkb_state* st = xkb_x11_state_new_from_device(km, conn_, device_);
  if (!st) {
    xkb_keymap_unref(km);
    return false;
  }
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = km;
  state_ = st;
  return true;
}

void Keyboard::handle_xkb_event(const void* event) {
  if (!state_) return;
  // The fields every XKB event starts with, so the kind and device can be read before casting to a
  // specific event.
  struct Any {
    uint8_t response_type, xkb_type;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t device_id;
  };
  auto* any = static_cast<const Any*>(event);
  // Events from other devices are ignored; the id is compared in the event's 8-bit width.
  if (any->device_id != uint8_t(device_)) return;
  switch (any->xkb_type) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
      load_keymap();
      break;
    case XCB_XKB_STATE_NOTIFY: {
      auto* s = static_cast<const xcb_xkb_state_notify_event_t*>(event);
      // The server's modifier and group masks are copied as they are, so effective modifiers match
      // the server's view.
      xkb_state_update_mask(state_, s->baseMods, s->latchedMods, s->lockedMods, xkb_layout_index_t(s->baseGroup),
                            xkb_layout_index_t(s->latchedGroup), xkb_layout_index_t(s->lockedGroup));
      break;
    }
    default:
      break;
  }
}

keyboard::Key Keyboard::key_of(uint32_t keycode) const {
  using keyboard::Named;
  keyboard::Key key;
  if (!state_) return key;
  xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
  switch (sym) {
    case XKB_KEY_Return: case XKB_KEY_KP_Enter: key.named = Named::Enter; break;
    case XKB_KEY_Escape: key.named = Named::Escape; break;
    case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: key.named = Named::Tab; break;
    case XKB_KEY_BackSpace: key.named = Named::Backspace; break;
    case XKB_KEY_Delete: case XKB_KEY_KP_Delete: key.named = Named::Delete; break;
    case XKB_KEY_Home: case XKB_KEY_KP_Home: key.named = Named::Home; break;
    case XKB_KEY_End: case XKB_KEY_KP_End: key.named = Named::End; break;
    case XKB_KEY_Up: case XKB_KEY_KP_Up: key.named = Named::ArrowUp; break;
    case XKB_KEY_Down: case XKB_KEY_KP_Down: key.named = Named::ArrowDown; break;
    case XKB_KEY_Left: case XKB_KEY_KP_Left: key.named = Named::ArrowLeft; break;
    case XKB_KEY_Right: case XKB_KEY_KP_Right: key.named = Named::ArrowRight; break;
    case XKB_KEY_Page_Up: case XKB_KEY_KP_Page_Up: key.named = Named::PageUp; break;
    case XKB_KEY_Page_Down: case XKB_KEY_KP_Page_Down: key.named = Named::PageDown; break;
    case XKB_KEY_space: key.named = Named::Space; break;
    default: {
      char buf[16];
      // Lowercased so Shift+a and a name the same key; the count includes the terminating NUL, so
      // n - 1 bytes are kept, and n of 1 or less leaves the character empty.
      int n = xkb_keysym_to_utf8(xkb_keysym_to_lower(sym), buf, sizeof buf);
      if (n > 1) key.character.assign(buf, size_t(n - 1));
    }
  }
  return key;
}

keyboard::KeyPressed Keyboard::press(uint32_t keycode) {
  keyboard::KeyPressed k;
  k.key = key_of(keycode);
  k.modifiers = modifiers();
  if (state_) {
    char buf[64];
    int n = xkb_state_key_get_utf8(state_, keycode, buf, sizeof buf);
    // The count may exceed the buffer, so at most 63 bytes are kept: a count of 70 keeps 63.
    if (n > 0) k.text.assign(buf, size_t(std::min(n, int(sizeof buf) - 1)));
  }
  return k;
}

keyboard::KeyReleased Keyboard::release(uint32_t keycode) {
  // A release carries no text.
  return {key_of(keycode), modifiers()};
}

Modifiers Keyboard::modifiers() const {
  Modifiers m;
  if (!state_) return m;
  // Effective modifiers combine base, latched and locked ones.
  m.shift = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
  m.ctrl = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  m.alt = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
  m.logo = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_LOGO, XKB_STATE_MODS_EFFECTIVE) > 0;
  return m;
}

Modifiers modifiers_from_mask(uint16_t mask) {
  Modifiers m;
  m.shift = mask & XCB_MOD_MASK_SHIFT;
  m.ctrl = mask & XCB_MOD_MASK_CONTROL;
  // Mod1 is taken as Alt and Mod4 as the logo key.
  m.alt = mask & XCB_MOD_MASK_1;
  m.logo = mask & XCB_MOD_MASK_4;
  return m;
}

}  // namespace toolkit::window
