/*
 * Callers append to a deque and a single worker takes from its front, all under one mutex. One
 * condition variable serves both the worker waiting for jobs and callers waiting for idleness.
 */
#include "util/serial_queue.h"

#include "util/threads.h"

namespace morvane {

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = start_named_thread(name_, [this] { run(); });
  }
  cv_.notify_all();
}

void SerialQueue::wait_idle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void SerialQueue::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, with everything done
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    run_guarded(name_, job);
    // Destroys the job's captures with the lock released, so their destructors may post, and
    // before busy_ clears, so wait_idle returns only once they are gone.
    job = nullptr;
    lock.lock();
    busy_ = false;
    cv_.notify_all();
  }
}

}  // namespace morvane
