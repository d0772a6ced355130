// Time and waiting. Every wait in the program goes through a Clock, so tests drive time with
// FakeClock and never sleep for real.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace morvane {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Millis = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime now() const = 0;     // monotonic, for intervals and deadlines
  virtual WallTime wall_now() const = 0;  // calendar time, for dates and log lines
  int64_t unix_seconds() const;

  // Waits until `woken()` is true or the deadline passes; true when woken. `woken` is checked
  // under the clock's wait lock (it must not call the clock), so a waker sets its flag, then
  // calls wake_all().
  virtual bool wait_until(SteadyTime deadline, const std::function<bool()>& woken) = 0;
  virtual void wake_all() = 0;

  bool wait_for(std::chrono::nanoseconds d, const std::function<bool()>& woken) {
    return wait_until(now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d),
                      woken);
  }
  void sleep_until(SteadyTime deadline) {
    wait_until(deadline, [] { return false; });
  }
  void sleep_for(std::chrono::nanoseconds d) {
    wait_for(d, [] { return false; });
  }
};

class RealClock final : public Clock {
 public:
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
  bool wait_until(SteadyTime deadline, const std::function<bool()>& woken) override;
  void wake_all() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

// Time stands still until a test calls advance(); waiting threads wake when it passes their
// deadline. wait_until on a FakeClock blocks the calling thread for real until then.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(WallTime wall_start = WallTime{} + std::chrono::seconds(1'700'000'000));
  SteadyTime now() const override;
  WallTime wall_now() const override;
  bool wait_until(SteadyTime deadline, const std::function<bool()>& woken) override;
  void wake_all() override;

  void advance(std::chrono::nanoseconds d);
  void set_wall(WallTime t);
  // Number of threads currently blocked in wait_until; lets a test wait until a worker sleeps.
  int waiting() const;
  // Blocks until at least n threads wait on this clock.
  void await_waiters(int n) const;
  // Moves time to the earliest deadline of the threads waiting now, or to `limit` when that comes
  // first, and returns once every thread whose deadline passed has left its wait. False (and
  // time stands) when no thread waits.
  bool advance_to_next_deadline(SteadyTime limit = SteadyTime::max());

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::chrono::steady_clock::duration elapsed_{};
  WallTime wall_;
  int waiting_ = 0;
  std::multiset<SteadyTime> deadlines_;  // of the threads waiting now
};

// The real clock of the running program.
Clock& system_clock_instance();

}  // namespace morvane
