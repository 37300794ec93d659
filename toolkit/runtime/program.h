#pragma once
// The window's view of a running application, whatever its message type.
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/core/event.h"
#include "toolkit/core/cursor.h"
#include "toolkit/core/widget.h"
#include "toolkit/render/display_list.h"

namespace toolkit {

class Program {
 public:
  virtual ~Program() = default;
  virtual void resize(Size logical) = 0;
  virtual void dispatch(const Event& e) = 0;
  virtual void on_frame() = 0;  // takes messages posted from other threads
  virtual bool needs_redraw() const = 0;
  virtual void request_redraw() = 0;
  virtual void draw(render::DisplayList& out, const DrawStyle& style) = 0;
  virtual Interaction interaction() = 0;
  virtual bool wants_keyboard() = 0;
  // Whether a task moved the keyboard focus since the last call: the window
  // then takes the input focus from the host (or hands it back) at once.
  virtual bool take_focus_change() { return false; }
  // The earliest instant a widget or the application asked to be drawn at,
  // while one is pending.
  virtual std::optional<Instant> next_timed_redraw() const { return std::nullopt; }
  // What is due at `now` is drawn at the next draw; the window calls it at
  // (or soon after) the instant next_timed_redraw answered.
  virtual void run_timers(Instant now) {}
  // Called with a function that wakes the window's loop (or with none when the window closes).
  virtual void set_waker(std::function<void()> wake) {}
};

// Makes the program on the window's thread, with the window's text stack and logical size.
using ProgramFactory = std::function<std::unique_ptr<Program>(TextMeasure& text, Size logical)>;

}  // namespace toolkit
