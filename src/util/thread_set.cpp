/*
 * Each worker sets a shared flag as its last step, and spawn uses that flag to pick out ended
 * threads and join them without waiting on a running one. The mutex guards the list and the closed
 * flag; joins happen outside it, so a body can still call spawn or running while its owner waits.
 */
#include "util/thread_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "util/log.h"
#include "util/threads.h"

namespace morvane {

bool ThreadSet::spawn(std::function<void()> body) {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      // Splicing relinks the node into the other list, so the next position has to be taken
      // beforehand.
      if (it->done->load()) finished.splice(finished.end(), workers_, it);
      it = next;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      workers_.push_back({std::thread([body = std::move(body), done] {
                            run_guarded("worker thread", body);
                            done->store(true);
                          }),
                          done});
    } catch (const std::system_error& e) {
      log_line(std::string(kSpawnFailedText) + ": " + e.what());
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  for (Worker& w : finished) w.thread.join();  // already ended: returns at once
  return true;
}

void ThreadSet::join_all() {
  while (true) {
    std::list<Worker> all;
    {
      std::lock_guard lock(mu_);
      all.swap(workers_);
    }
    // A joined thread may have spawned others meanwhile, so the list is taken again until it comes
    // up empty.
    if (all.empty()) return;
    for (Worker& w : all) w.thread.join();
  }
}

void ThreadSet::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  join_all();
}

int ThreadSet::running() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(std::count_if(workers_.begin(), workers_.end(),
                                        [](const Worker& w) { return !w.done->load(); }));
}

}  // namespace morvane
