/*
 * Lets one thread run in the object's life: after a stop, even one that came before any start,
 * later starts are refused.
 */
#include "meetings/watch_thread.h"

#include "util/threads.h"

namespace morvane {

bool WatchThread::start(Clock& clock, std::function<void(const std::atomic<bool>& stop)> body) {
  std::lock_guard lock(mu_);
  if (thread_.joinable() || stop_.load()) return false;
  clock_ = &clock;
  thread_ = start_named_thread("call watch", [this, body = std::move(body)] { body(stop_); });
  return true;
}

void WatchThread::stop() {
  std::lock_guard lock(mu_);
  // The flag is raised before the wake, so a woken loop already finds it set.
  stop_.store(true);
  if (clock_) clock_->wake_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace morvane
