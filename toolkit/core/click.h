#pragma once
// Click tracking: a press of the same button within 300 ms and 6 px of the
// previous one continues the series (single, double, triple). A triple acts as
// a single press, and the press after a triple counts as a double again.
#include <chrono>
#include <optional>

#include "toolkit/core/event.h"
#include "toolkit/core/geometry.h"

namespace toolkit::mouse {

class Click {
 public:
  enum class Kind : uint8_t { Single, Double, Triple };
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds MAX_INTERVAL{300};
  static constexpr float MAX_DISTANCE = 6.0f;

  static Click make(Point position, Button button, const std::optional<Click>& previous,
                    Clock::time_point now = Clock::now());

  Kind kind() const { return kind_; }
  bool is_double() const { return kind_ == Kind::Double; }
  Point position() const { return position_; }
  Button button() const { return button_; }
  Clock::time_point time() const { return time_; }

 private:
  Point position_;
  Button button_ = Button::Left;
  Kind kind_ = Kind::Single;
  Clock::time_point time_{};
};

}  // namespace toolkit::mouse
