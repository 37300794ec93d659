#pragma once
// Keeps the plug-in object's lifecycle calls from overlapping. Main-thread calls
// (activation, reset) wait for the guard; the audio thread only tries it and
// outputs silence for a block in which it is busy, so it never waits.

#include <atomic>
#include <thread>

namespace framework {

class InstanceGuard {
 public:
  bool try_lock() { return !locked_.exchange(true, std::memory_order_acquire); }
  void lock() {
    while (locked_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace framework
