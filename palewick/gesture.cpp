/*
 * Keeps the parameters a widget's gesture began and emits their Begin and End edits. A per-thread
 * list collects the Ends of gestures closed without the widget's own out list: by destruction, by
 * abandon(), or by a move-assignment over an open gesture. The editor drains that list through
 * take_abandoned_gesture_ends.
 */
#include "palewick/gesture.h"

#include <utility>

namespace palewick {
namespace {

// Per thread, as the editor's window thread is the only one that drops widget state.
std::vector<ParamEdit>& abandoned() {
  thread_local std::vector<ParamEdit> ends;
  return ends;
}

}  // namespace

GestureParams::GestureParams(std::initializer_list<const framework::Param*> params) {
  for (const framework::Param* p : params) {
    // Null pointers and any beyond the second are skipped, so count_ never exceeds kMax.
    if (count_ < kMax && p) params_[count_++] = p;
  }
}

OpenGesture::OpenGesture(OpenGesture&& other) noexcept
    : params_(other.params_), count_(std::exchange(other.count_, 0)) {}

OpenGesture& OpenGesture::operator=(OpenGesture&& other) noexcept {
  if (this != &other) {
    // The gesture this object held is abandoned before it takes the other's.
    end(abandoned());
    params_ = other.params_;
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

OpenGesture::~OpenGesture() { abandon(); }

void OpenGesture::abandon() { end(abandoned()); }

bool OpenGesture::abandon_unless(const GestureParams& params) {
  if (!is_open() || holds(params)) return false;
  abandon();
  return true;
}

void OpenGesture::begin(std::vector<ParamEdit>& out, const GestureParams& params) {
  // Closes any earlier gesture first, so out gets its Ends before the new Begins and count_
  // restarts at 0.
  end(out);
  for (const framework::Param* p : params.list()) {
    params_[count_] = ParamRef::of(*p);
    out.push_back(ParamEdit::begin(params_[count_]));
    ++count_;
  }
}

void OpenGesture::end(std::vector<ParamEdit>& out) {
  for (std::size_t i = 0; i < count_; ++i) out.push_back(ParamEdit::end(params_[i]));
  count_ = 0;
}

bool OpenGesture::holds(const GestureParams& params) const {
  if (params.size() != count_) return false;
  for (std::size_t i = 0; i < count_; ++i) {
    // Compares position by position, so the same parameters in another order do not match.
    if (!(params_[i] == ParamRef::of(*params.list()[i]))) return false;
  }
  return true;
}

bool has_abandoned_gesture_ends() { return !abandoned().empty(); }

std::vector<ParamEdit> take_abandoned_gesture_ends() { return std::exchange(abandoned(), {}); }

}  // namespace palewick
