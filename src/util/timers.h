// One timer service on a Clock: callbacks run after a delay or at a period, on the service's
// own thread, in deadline order. It replaces a sleeping thread per timer.
//
// Thread: one, started on the first schedule and joined by stop() or the destructor. While no
// timer is pending it waits on its own condition variable, not on the clock, so an idle service
// never shows up as a clock waiter. Callbacks run with no lock held and may schedule or cancel
// timers; a callback's function object is destroyed before the next one runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "util/clock.h"

namespace morvane {

using TimerId = uint64_t;

class TimerService {
 public:
  explicit TimerService(Clock& clock);
  ~TimerService();  // stop()
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Runs `fn` once, `delay` from now. After stop() nothing is scheduled and 0 is returned.
  TimerId after(std::chrono::nanoseconds delay, std::function<void()> fn);
  // Runs `fn` every `period`, the first time one period from now, until cancelled.
  TimerId every(std::chrono::nanoseconds period, std::function<void()> fn);
  // A pending timer does not run; a running one finishes. False when the id is unknown.
  bool cancel(TimerId id);
  // Drops every pending timer, waits for a running callback and joins the thread. Idempotent.
  // Must not be called from a callback.
  void stop();
  // Number of pending timers.
  size_t pending() const;

 private:
  struct Timer {
    SteadyTime due;
    std::chrono::nanoseconds period{0};  // 0: once
    std::function<void()> fn;
  };
  // Everything the thread uses, shared with it: a callback that drops the service's owner runs
  // on the thread, which then still finds its state.
  struct Core {
    explicit Core(Clock& c) : clock(c) {}
    Clock& clock;
    std::mutex mu;
    std::condition_variable cv;
    std::map<TimerId, Timer> timers;
    TimerId next_id = 1;
    std::atomic<bool> changed{false};  // set before the clock is woken: a wait notices changes
    bool stopping = false;
    std::thread thread;
  };

  TimerId schedule(std::chrono::nanoseconds delay, std::chrono::nanoseconds period,
                   std::function<void()> fn);
  static void run(const std::shared_ptr<Core>& core);
  // The earliest pending timer; the map must not be empty.
  static std::map<TimerId, Timer>::iterator earliest(Core& core);

  std::shared_ptr<Core> core_;
};

}  // namespace morvane
