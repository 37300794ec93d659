/*
 * Loads and shows X cursors for each interaction kind through xcb-cursor, caching one cursor id
 * per kind. show maps None to Idle, skips a kind already shown and sets the window's cursor
 * attribute to what get returns. get tries the kind's names once in order and remembers the
 * outcome, failures included. Without a cursor context every kind gives 0, which X takes as the
 * parent's cursor.
 */
#include "toolkit/window/cursors.h"

#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
// After the libraries' headers: their functions come from the table loaded at run time.
#include "toolkit/window/x11_calls.h"

namespace toolkit::window {
namespace {

// Theme names first, legacy names after; a null ends the list, and kinds not listed fall back to
// the default arrow.
std::array<const char*, 4> names(Interaction in) {
  switch (in) {
    case Interaction::Pointer: return {"pointer", "hand2", "hand1", nullptr};
    case Interaction::Crosshair: return {"crosshair", "cross", nullptr, nullptr};
    case Interaction::ResizingVertically: return {"ns-resize", "row-resize", "sb_v_double_arrow", "v_double_arrow"};
    case Interaction::Grab: return {"grab", "openhand", "hand1", nullptr};
    case Interaction::Grabbing: return {"grabbing", "closedhand", "fleur", nullptr};
    case Interaction::Text: return {"text", "xterm", nullptr, nullptr};
    default: return {"default", "left_ptr", nullptr, nullptr};
  }
}

}  // namespace

Cursors::Cursors(xcb_connection_t* c, xcb_screen_t* s, uint32_t window) : conn_(c), window_(window) {
  // The context stays null when the cursor library is not loaded or the context cannot be made.
  if (!x11::api.cursor || xcb_cursor_context_new(c, s, &ctx_) < 0) ctx_ = nullptr;
}

Cursors::~Cursors() {
  for (auto id : loaded_)
    if (id) xcb_free_cursor(conn_, id);
  if (ctx_) xcb_cursor_context_free(ctx_);
}

void Cursors::show(Interaction in) {
  // Mapping None to Idle also makes the first show differ from the initial shown_ of None.
  if (in == Interaction::None) in = Interaction::Idle;
  if (in == shown_) return;
  shown_ = in;
  uint32_t c = get(in);
  xcb_change_window_attributes(conn_, window_, XCB_CW_CURSOR, &c);
}

uint32_t Cursors::get(Interaction in) {
  // The enum value indexes loaded_ and tried_.
  size_t i = size_t(in);
  if (tried_[i]) return loaded_[i];
  // Marked before loading, so a kind the theme lacks is not searched again.
  tried_[i] = true;
  if (!ctx_) return 0;
  for (const char* name : names(in)) {
    if (!name) break;
    xcb_cursor_t c = xcb_cursor_load_cursor(ctx_, name);
    if (c != XCB_CURSOR_NONE) {
      loaded_[i] = c;
      break;
    }
  }
  return loaded_[i];
}

}  // namespace toolkit::window
