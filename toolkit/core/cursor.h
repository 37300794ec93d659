#pragma once
// The mouse cursor as a widget sees it (a position or unavailable), and the
// cursor kind a widget asks the window to show.
#include <cstdint>
#include <optional>

#include "toolkit/core/geometry.h"

namespace toolkit {

class Cursor {
 public:
  Cursor() = default;  // unavailable
  static Cursor at(Point p) {
    Cursor c;
    c.pos_ = p;
    return c;
  }
  static Cursor unavailable() { return {}; }
  std::optional<Point> position() const { return pos_; }
  bool available() const { return pos_.has_value(); }
  bool is_over(const Rectangle& r) const { return pos_ && r.contains(*pos_); }
  // The position inside `r`, or nothing when the cursor is elsewhere or unavailable.
  std::optional<Point> position_over(const Rectangle& r) const {
    if (is_over(r)) return pos_;
    return std::nullopt;
  }
  Cursor translated(Vector v) const { return pos_ ? at(*pos_ + v) : Cursor{}; }

 private:
  std::optional<Point> pos_;
};

// `None` means "no particular cursor": a parent keeps looking for a widget
// that wants one, and the window shows the default when nobody does. `Idle`
// is the default cursor asked for explicitly; it wins like any other kind, so
// a widget answers it only where the cursor is over it or while it drags
// (see Widget::mouse_interaction).
enum class Interaction : uint8_t { None, Idle, Pointer, Crosshair, ResizingVertically, Grab, Grabbing, Text };

}  // namespace toolkit
