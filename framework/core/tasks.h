#pragma once
// A background worker with a bounded queue, for work that must leave the thread
// that asks for it. One per plug-in instance; stopped when the instance goes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace framework {

class BackgroundTasks {
 public:
  static constexpr std::size_t kCapacity = 4096;

  BackgroundTasks();
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  // Queues a task; answers false when the queue is full or stopped. Never waits
  // for the worker (the lock guards only the queue itself).
  bool schedule(std::function<void()> task);
 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace framework
