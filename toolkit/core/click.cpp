/*
 * Builds a click from a press, and continues the previous click's series when the button matches
 * and the press comes soon enough and close enough.
 */
#include "toolkit/core/click.h"

namespace toolkit::mouse {

Click Click::make(Point position, Button button, const std::optional<Click>& previous, Clock::time_point now) {
  Click c;
  c.position_ = position;
  c.button_ = button;
  c.time_ = now;
  // The check that now is not earlier than the previous time stops a backwards timestamp from
  // passing as a short interval; e.g. the same button 250 ms later and 4 px away continues the
  // series.
  if (previous && previous->button_ == button && now >= previous->time_ && now - previous->time_ <= MAX_INTERVAL &&
      previous->position_.distance(position) <= MAX_DISTANCE) {
    switch (previous->kind_) {
      case Kind::Single: c.kind_ = Kind::Double; break;
      case Kind::Double: c.kind_ = Kind::Triple; break;
      case Kind::Triple: c.kind_ = Kind::Double; break;
    }
  }
  return c;
}

}  // namespace toolkit::mouse
