/*
 * Runs posted jobs on a fixed set of threads sharing one queue, which leave their loop only when
 * stopping_ is set and the queue is empty, so the destructor waits for jobs already posted.
 */
#include "util/executor.h"

#include "util/threads.h"

namespace morvane {

Executor::Executor(unsigned workers) {
  if (workers == 0) workers = 1;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

Executor::~Executor() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void Executor::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void Executor::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Called without the lock, so a job may post another one.
    run_guarded("task", job);
  }
}

}  // namespace morvane
