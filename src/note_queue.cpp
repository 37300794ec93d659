/*
 * Reads the held-note bits into 128 flags for the editor and appends editor requests under the
 * queue's mutex. The two words are loaded separately, so a snapshot can mix moments.
 */
#include "src/note_queue.h"

namespace tolvanel {

std::array<bool, 128> HeldNotes::snapshot() const {
  std::array<bool, 128> flags{};
  const std::uint64_t low = words_[0].load(std::memory_order_relaxed);
  const std::uint64_t high = words_[1].load(std::memory_order_relaxed);
  for (int n = 0; n < 64; ++n) {
    flags[std::size_t(n)] = (low >> n) & 1;
    flags[std::size_t(n + 64)] = (high >> n) & 1;
  }
  return flags;
}

void NoteQueue::push(NoteRequest request) {
  std::lock_guard lock(mutex_);
  push_held(request);
}

void NoteQueue::push_held(NoteRequest request) {
  if (broken_) return;
  try {
    requests_.push_back(request);
  } catch (...) {
    // Once a push fails, broken_ turns later pushes and drains into no-ops.
    broken_ = true;
  }
}

}  // namespace tolvanel
