/*
 * Runs queued tasks on one worker thread that the constructor starts; schedule appends under the
 * mutex and wakes it, and the destructor sets stopping, wakes it and joins once the queue has
 * drained.
 */
#include "framework/core/tasks.h"

namespace framework {

BackgroundTasks::BackgroundTasks() : worker_([this] { run(); }) {}

BackgroundTasks::~BackgroundTasks() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool BackgroundTasks::schedule(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= kCapacity) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void BackgroundTasks::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping does not drop queued tasks: the loop ends only when the queue is empty as well, so
    // every task accepted before stopping still runs.
    if (queue_.empty() && stopping_) break;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace framework
