/*
 * Runs each body on its own thread and tracks it in a list guarded by mu_, with a shared done flag
 * that the thread sets as its last step. spawn collects the flagged entries and join_all takes
 * whatever is listed. Both join after releasing the lock, so a slow join does not block running()
 * or another spawn.
 */
#include "dictation/owned_threads.h"

#include <algorithm>

namespace morvane {

void OwnedThreads::spawn(std::function<void()> body) {
  std::list<Entry> finished;
  {
    std::lock_guard lock(mu_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      // Taken before the splice, which moves the node into the other list and would lead the walk
      // there.
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), threads_, it);
      it = next;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([body = std::move(body), done] {
                          body();
                          done->store(true);
                        }),
                        done});
  }
  for (Entry& e : finished) e.thread.join();
}

void OwnedThreads::join_all() {
  std::list<Entry> all;
  {
    std::lock_guard lock(mu_);
    all.swap(threads_);
  }
  for (Entry& e : all) e.thread.join();
}

int OwnedThreads::running() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(std::count_if(threads_.begin(), threads_.end(),
                                        [](const Entry& e) { return !e.done->load(); }));
}

}  // namespace morvane
