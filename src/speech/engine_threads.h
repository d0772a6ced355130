// The owner of the speech subsystem's short-lived threads (model loading, warm-ups): it keeps
// every thread it started and joins them all when it goes away, so no thread outlives the state
// it works on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

class EngineThreads {
 public:
  EngineThreads() = default;
  EngineThreads(const EngineThreads&) = delete;
  EngineThreads& operator=(const EngineThreads&) = delete;
  ~EngineThreads() { join_all(); }

  // Runs `body` on a new thread, first joining the threads that have finished. When the system
  // gives no thread the program ends, as for every thread it cannot do without.
  void start(std::function<void()> body);
  // Waits for every thread started so far, including those they start meanwhile.
  void join_all();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::vector<Running> running_;
};

}  // namespace morvane
