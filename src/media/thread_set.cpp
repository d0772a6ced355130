/*
 * Runs bodies on threads that each raise a shared flag when finished, so a later spawn can join
 * them without waiting on running work. Closing takes the remaining workers out of the list and
 * joins them.
 */
#include "media/thread_set.h"

#include <system_error>

namespace morvane {

bool ThreadSet::spawn(std::function<void()> body) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  reap_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ThreadSet::reap_finished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      // The body has already returned, so this join is brief.
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadSet::join_all() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Joining happens outside the lock, so a worker calling spawn meanwhile gets false instead of
    // deadlocking.
    workers.swap(workers_);
  }
  for (Worker& w : workers) {
    if (w.thread.joinable()) w.thread.join();
  }
}

}  // namespace morvane
