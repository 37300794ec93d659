#pragma once
// The window's mouse cursor: the named cursors of the cursor theme, with the
// legacy names as fallbacks, loaded when first shown; a kind the theme lacks
// shows the parent's cursor.
#include <array>
#include <cstdint>

#include "toolkit/core/cursor.h"

struct xcb_connection_t;
struct xcb_screen_t;
struct xcb_cursor_context_t;

namespace toolkit::window {

class Cursors {
 public:
  Cursors(xcb_connection_t* connection, xcb_screen_t* screen, uint32_t window);
  ~Cursors();
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;

  // Shows the cursor for `in` on the window; None shows the default one.
  void show(Interaction in);

 private:
  uint32_t get(Interaction in);

  xcb_connection_t* conn_;
  uint32_t window_;
  xcb_cursor_context_t* ctx_ = nullptr;
  std::array<uint32_t, 8> loaded_{};
  std::array<bool, 8> tried_{};
  Interaction shown_ = Interaction::None;
};

}  // namespace toolkit::window
