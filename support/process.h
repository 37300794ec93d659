#pragma once
// What a test sees of its own process: its threads, open descriptors and heap,
// and a wait for what other threads do on their own time.
//
// A thread that has been joined can still be listed under /proc/self/task for
// a moment, while the kernel finishes its exit: counts taken right after a
// close are read with `settled`, not `now`.

#include <dirent.h>
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace tolvanel::test {

// Polls `done` until it holds or five seconds have passed; answers the last result.
inline bool eventually(const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Threads and open descriptors of this process, and its heap in use.
struct ProcessCounts {
  int threads = 0;
  int files = 0;
  std::size_t heap = 0;

  static int entries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
      while (readdir(d)) ++n;
      closedir(d);
    }
    return n;
  }
  static ProcessCounts now() {
    return {entries("/proc/self/task"), entries("/proc/self/fd"), mallinfo2().uordblks};
  }
  // The counts once threads that were just joined have left the task list:
  // two reads 20 ms apart that agree (else the last read, after five seconds).
  static ProcessCounts settled() {
    ProcessCounts last = now();
    eventually([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const ProcessCounts next = now();
      const bool same = next.threads == last.threads && next.files == last.files;
      last = next;
      return same;
    });
    return last;
  }
};

}  // namespace tolvanel::test
