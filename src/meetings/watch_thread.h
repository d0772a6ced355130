// The owner of the call-detection thread: it starts the thread once and, when it goes (with the
// meetings' state), raises the stop flag, wakes the clock the loop waits on and joins it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "util/clock.h"

namespace morvane {

class WatchThread {
 public:
  WatchThread() = default;
  ~WatchThread() { stop(); }
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;

  // Runs `body` with the stop flag on a thread of its own; false when one was started before.
  bool start(Clock& clock, std::function<void(const std::atomic<bool>& stop)> body);
  // Raises the stop flag, wakes the loop's waits and joins. Never call it from the loop.
  void stop();

 private:
  std::mutex mu_;
  std::atomic<bool> stop_{false};
  Clock* clock_ = nullptr;
  std::thread thread_;
};

}  // namespace morvane
