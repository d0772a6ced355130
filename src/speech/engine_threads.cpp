/*
 * Starts threads and joins them. Each thread has a flag, raised when its body has returned, by
 * which start() picks out those it can join without a real wait, while join_all() waits for the
 * rest.
 */
#include "speech/engine_threads.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "util/log.h"
#include "util/threads.h"

namespace morvane {

void EngineThreads::start(std::function<void()> body) {
  std::vector<Running> finished;
  std::lock_guard lock(mu_);
  std::vector<Running> still;
  for (Running& r : running_) (r.done->load() ? finished : still).push_back(std::move(r));
  running_ = std::move(still);
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    running_.push_back({std::thread([body = std::move(body), done] {
                          body();
                          done->store(true);
                        }),
                        done});
  } catch (const std::system_error& e) {
    log_line(std::string(kSpawnFailedText) + ": " + e.what());
    // _Exit runs no destructors and flushes no streams, so the line just logged is flushed by
    // hand.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  for (Running& r : finished) r.thread.join();  // already ended: returns at once
}

void EngineThreads::join_all() {
  while (true) {
    std::vector<Running> all;
    {
      std::lock_guard lock(mu_);
      // Joined outside the lock, since a body may itself call start(), which needs it. The loop
      // repeats until a pass finds no thread.
      all.swap(running_);
    }
    if (all.empty()) return;
    for (Running& r : all) r.thread.join();
  }
}

}  // namespace morvane
