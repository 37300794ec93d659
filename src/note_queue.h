#pragma once
// The channel from the editor's on-screen keyboard to the audio thread, and the
// set of sounding notes the editor reads back to light its keys.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tolvanel {

// The 128 sounding notes, as two atomic words (bit n of word 0 is note n,
// bit n - 64 of word 1 note n). The audio thread sets and clears bits; the
// editor reads the words.
class HeldNotes {
 public:
  void set(std::uint8_t note) { words_[(note >> 6) & 1].fetch_or(bit(note), std::memory_order_relaxed); }
  void clear(std::uint8_t note) { words_[(note >> 6) & 1].fetch_and(~bit(note), std::memory_order_relaxed); }
  void clear_all() {
    words_[0].store(0, std::memory_order_relaxed);
    words_[1].store(0, std::memory_order_relaxed);
  }
  bool is_held(std::uint8_t note) const {
    return (words_[(note >> 6) & 1].load(std::memory_order_relaxed) & bit(note)) != 0;
  }
  // The 128 flags for the editor.
  std::array<bool, 128> snapshot() const;

 private:
  static std::uint64_t bit(std::uint8_t note) { return 1ull << (note & 63); }
  std::array<std::atomic<std::uint64_t>, 2> words_{};
};

struct NoteRequest {
  enum class Kind : std::uint8_t { NoteOn = 0, NoteOff = 1 };
  Kind kind = Kind::NoteOn;
  std::uint8_t note = 0;
  float velocity = 0.0f;  // note-on only
};

class NoteQueue {
 public:
  NoteQueue() { requests_.reserve(64); }

  // Editor side: appends a request (waits for the lock while a drain runs).
  void push(NoteRequest request);
  // Editor side: holds the queue, so that several pushes land in one block.
  // While it is held the audio thread leaves the queue for a later block.
  std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(mutex_); }
  // Pushes while the queue is held by `hold()`.
  void push_held(NoteRequest request);

  // Audio side: applies and removes every pending request, in push order, if
  // the lock is free; otherwise leaves them for the next block. Never waits,
  // never frees the request storage.
  template <typename Apply>
  void drain(Apply&& apply) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || broken_) return;
    for (const NoteRequest& request : requests_) apply(request);
    requests_.clear();
  }

  HeldNotes held;

 private:
  std::mutex mutex_;
  bool broken_ = false;  // set when a push failed while holding the lock
  std::vector<NoteRequest> requests_;
};

}  // namespace tolvanel
