#pragma once
// An X11 child window that runs one application on a thread of its own:
// its own xcb connection, event loop and frame clock (60 frames a second).
// Everything graphical (the display connection, fonts, the drawing surface)
// starts when a window opens and ends when it closes, so a process that
// never opens one never touches the display.
#include <cstdint>
#include <functional>
#include <memory>

#include "toolkit/core/event.h"

#include "toolkit/core/color.h"
#include "toolkit/core/geometry.h"
#include "toolkit/runtime/program.h"

namespace toolkit::window {

struct Settings {
  uint32_t parent = 0;  // X11 window id to embed in; 0 makes a top-level window (tests, tools)
  Size logical_size{1100, 700};
  float scale = 1.0f;   // device pixels per logical pixel
  Color background = Color::BLACK;
  Color text_color = Color::WHITE;  // the default text colour
  float default_text_size = 16;
};

// What the per-frame hook may do; it runs on the window's thread.
class FrameContext {
 public:
  explicit FrameContext(Program& p, Size logical, float scale) : program_(p), logical_(logical), scale_(scale) {}
  void inject(const Event& e) { program_.dispatch(e); }
  void request_redraw() { program_.request_redraw(); }
  Size logical_size() const { return logical_; }
  float scale() const { return scale_; }

 private:
  Program& program_;
  Size logical_;
  float scale_;
};
using FrameHook = std::function<void(FrameContext&)>;

class Window {
 public:
  // Opens the window and starts its thread; the program is made on that
  // thread. Returns null (and logs why) when no display can be reached or the
  // window cannot be made.
  static std::unique_ptr<Window> open(const Settings& settings, ProgramFactory make, FrameHook hook = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // New logical size and scale; the window's pixel size becomes their product.
  void resize(Size logical, float scale);
  // Wakes the loop (for example after posting to a mailbox).
  void wake();
  // Hands an event to the application on the window's thread, as if the
  // window had read it: the keys a host passes on to its plug-in's view. Any thread.
  void send_event(const toolkit::Event& event);
  // Whether the window takes the keys: a text field has the keyboard focus, or
  // the application keeps the keyboard (as of the last frame).
  bool wants_keyboard() const;
  // Stops the loop, destroys the program on its thread and joins. Safe to call more than once.
  void close();

  uint32_t id() const;
  bool is_open() const;
  // The size and scale the window has now (after a resize by either side).
  Size logical_size() const;
  float scale() const;

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit::window
