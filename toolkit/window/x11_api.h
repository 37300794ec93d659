#pragma once
// The window system's libraries, opened with dlopen when the first window
// opens: libxcb and its extensions, xkbcommon, and (for EGL's X11 platform)
// libX11. Nothing links against them, so a process that never opens a window
// (a host rendering audio on a machine without X) never needs them. The
// headers serve for types and constants only; x11_calls.h routes the code's
// calls through this table.
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

typedef struct _XDisplay Display;

namespace toolkit::window::x11 {

#define TOOLKIT_XCB_FUNCTIONS(X)                                                                                   \
  X(xcb_connect) X(xcb_disconnect) X(xcb_connection_has_error) X(xcb_get_setup) X(xcb_setup_roots_iterator)         \
  X(xcb_screen_next) X(xcb_generate_id) X(xcb_flush) X(xcb_request_check) X(xcb_get_input_focus)                    \
  X(xcb_get_input_focus_reply) X(xcb_set_input_focus) X(xcb_poll_for_event) X(xcb_map_window)                       \
  X(xcb_get_maximum_request_length) X(xcb_get_geometry) X(xcb_get_geometry_reply)                                  \
  X(xcb_get_extension_data) X(xcb_create_gc) X(xcb_free_gc) X(xcb_free_cursor) X(xcb_destroy_window)                \
  X(xcb_create_window_checked) X(xcb_configure_window) X(xcb_change_window_attributes) X(xcb_put_image)
#define TOOLKIT_XCB_SHM_FUNCTIONS(X) X(xcb_shm_put_image) X(xcb_shm_detach) X(xcb_shm_attach_checked)
#define TOOLKIT_XCB_CURSOR_FUNCTIONS(X) X(xcb_cursor_context_new) X(xcb_cursor_context_free) X(xcb_cursor_load_cursor)
#define TOOLKIT_XKB_FUNCTIONS(X)                                                                                   \
  X(xcb_xkb_select_events) X(xkb_context_new) X(xkb_context_unref) X(xkb_keymap_unref) X(xkb_state_unref)           \
  X(xkb_state_update_mask) X(xkb_state_key_get_one_sym) X(xkb_state_key_get_utf8) X(xkb_keysym_to_utf8)             \
  X(xkb_keysym_to_lower) X(xkb_state_mod_name_is_active) X(xkb_x11_setup_xkb_extension)                             \
  X(xkb_x11_get_core_keyboard_device_id) X(xkb_x11_keymap_new_from_device) X(xkb_x11_state_new_from_device)

struct Api {
#define TOOLKIT_DECLARE(name) decltype(&::name) name = nullptr;
  TOOLKIT_XCB_FUNCTIONS(TOOLKIT_DECLARE)
  TOOLKIT_XCB_SHM_FUNCTIONS(TOOLKIT_DECLARE)
  TOOLKIT_XCB_CURSOR_FUNCTIONS(TOOLKIT_DECLARE)
  TOOLKIT_XKB_FUNCTIONS(TOOLKIT_DECLARE)
#undef TOOLKIT_DECLARE
  xcb_extension_t* xcb_shm_id = nullptr;
  // Which of the optional parts were found: shared-memory images, named
  // cursors, keys with text. Without them the window works on, plainer.
  bool shm = false, cursor = false, xkb = false;

  // Xlib, for EGL implementations without the xcb platform; opened only when asked.
  Display* (*XOpenDisplay)(const char*) = nullptr;
  int (*XCloseDisplay)(Display*) = nullptr;
};

// The table, filled by load().
extern Api api;

// Opens the libraries (once per process; later calls answer at once). False,
// with the reason, when libxcb itself is missing.
bool load(std::string& why);
// Opens libX11 as well; false when it is missing.
bool load_xlib();

}  // namespace toolkit::window::x11
