#include "framework/core/editor.h"

namespace framework {

std::size_t GestureQueue::free_slots() const {
  const std::size_t used = tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire);
  return kCapacity - used;
}

void GestureQueue::push(const ParamGesture& gesture) {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  slots_[tail & kMask] = gesture;
  tail_.store(tail + 1, std::memory_order_release);
}

GestureQueue::OpenGesture* GestureQueue::find_open(std::uint32_t param_id) {
  for (std::size_t i = 0; i < open_count_; ++i) {
    if (open_[i].param_id == param_id) return &open_[i];
  }
  return nullptr;
}

const GestureQueue::OpenGesture* GestureQueue::find_open(std::uint32_t param_id) const {
  return const_cast<GestureQueue*>(this)->find_open(param_id);
}

bool GestureQueue::begin(std::uint32_t param_id) {
  // A second Begin on a parameter already in a gesture would leave the host
  // counting two gestures for one End.
  if (find_open(param_id) != nullptr || open_count_ == kMaxOpenGestures) return false;
  // The Begin itself, the reserve of the gestures already open, and this one's own reserve.
  if (free_slots() < 1 + reserved() + 2) return false;
  push({ParamGesture::Kind::Begin, param_id, 0.0});
  open_[open_count_++] = OpenGesture{param_id, false, 0.0};
  return true;
}

bool GestureQueue::set(std::uint32_t param_id, double value) {
  OpenGesture* open = find_open(param_id);
  if (open != nullptr) open->last_value = value;
  if (free_slots() < 1 + reserved()) {
    if (open != nullptr) open->set_dropped = true;
    return false;
  }
  push({ParamGesture::Kind::Set, param_id, value});
  if (open != nullptr) open->set_dropped = false;
  return true;
}

void GestureQueue::close(OpenGesture& gesture) {
  // Both pushes use the gesture's reserve, so they always fit.
  if (gesture.set_dropped) push({ParamGesture::Kind::Set, gesture.param_id, gesture.last_value});
  push({ParamGesture::Kind::End, gesture.param_id, 0.0});
  gesture = open_[--open_count_];
}

bool GestureQueue::end(std::uint32_t param_id) {
  OpenGesture* open = find_open(param_id);
  if (open == nullptr) return false;  // its Begin never reached the queue
  close(*open);
  return true;
}

void GestureQueue::end_all() {
  while (open_count_ > 0) close(open_[open_count_ - 1]);
}

const ParamTableEntry* QueuedEditorHost::find(ParamRef param) const {
  return param.param != nullptr ? table_.find_by_param(param.param) : nullptr;
}

void QueuedEditorHost::begin_set_parameter(ParamRef param) {
  if (const ParamTableEntry* entry = find(param); entry != nullptr && queue_.begin(entry->hash)) queued();
}

void QueuedEditorHost::set_parameter_normalized(ParamRef param, float normalized) {
  const ParamTableEntry* entry = find(param);
  if (entry == nullptr) return;
  set_now(*entry->param.param, normalized);
  // The host learns the value the parameter took (snapped to its steps, a NaN ignored).
  if (queue_.set(entry->hash, host_value(*entry->param.param))) queued();
}

void QueuedEditorHost::end_set_parameter(ParamRef param) {
  if (const ParamTableEntry* entry = find(param); entry != nullptr && queue_.end(entry->hash)) queued();
}

}  // namespace framework
