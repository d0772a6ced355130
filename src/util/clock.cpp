/*
 * Waits on a condition variable, either against the system's clocks or against a time that moves
 * only by hand. In the fake clock one mutex and one condition variable serve both the waiting
 * threads and the test that drives them. A change to the elapsed time, the waiter count or the
 * deadlines therefore notifies everyone, and each side rechecks its own condition.
 */
#include "util/clock.h"

#include <algorithm>

namespace morvane {

int64_t Clock::unix_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(wall_now().time_since_epoch()).count();
}

bool RealClock::wait_until(SteadyTime deadline, const std::function<bool()>& woken) {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadline, woken);
}

// Taking and releasing the lock first closes a gap: a waiter that has just found woken() false
// holds the lock until it sleeps on cv_, so the notification cannot fall in between and get lost.
void RealClock::wake_all() {
  { std::lock_guard lock(mu_); }
  cv_.notify_all();
}

FakeClock::FakeClock(WallTime wall_start) : wall_(wall_start) {}

SteadyTime FakeClock::now() const {
  std::lock_guard lock(mu_);
  return SteadyTime{} + elapsed_;
}

WallTime FakeClock::wall_now() const {
  std::lock_guard lock(mu_);
  return wall_;
}

bool FakeClock::wait_until(SteadyTime deadline, const std::function<bool()>& woken) {
  std::unique_lock lock(mu_);
  ++waiting_;
  // The iterator lets the thread erase its own entry only; erasing by value would drop every
  // thread with the same deadline.
  auto mine = deadlines_.insert(deadline);
  cv_.notify_all();  // await_waiters watches the count
  while (!woken() && SteadyTime{} + elapsed_ < deadline) cv_.wait(lock);
  --waiting_;
  deadlines_.erase(mine);
  cv_.notify_all();  // advance_to_next_deadline watches the deadlines
  return woken();
}

void FakeClock::wake_all() {
  { std::lock_guard lock(mu_); }
  cv_.notify_all();
}

void FakeClock::advance(std::chrono::nanoseconds d) {
  {
    std::lock_guard lock(mu_);
    auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
    elapsed_ += step;
    wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  }
  cv_.notify_all();
}

bool FakeClock::advance_to_next_deadline(SteadyTime limit) {
  std::unique_lock lock(mu_);
  if (deadlines_.empty()) return false;
  SteadyTime target = std::min(*deadlines_.begin(), limit);
  auto now = [&] { return SteadyTime{} + elapsed_; };
  // A deadline or limit already in the past must not turn time back.
  if (target > now()) {
    auto step = target - now();
    elapsed_ += step;
    wall_ += std::chrono::duration_cast<WallTime::duration>(step);
    cv_.notify_all();
  }
  // The woken threads need the lock to erase their deadlines, and this wait releases it to them.
  cv_.wait(lock, [&] { return deadlines_.empty() || *deadlines_.begin() > now(); });
  return true;
}

void FakeClock::set_wall(WallTime t) {
  std::lock_guard lock(mu_);
  wall_ = t;
}

int FakeClock::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

void FakeClock::await_waiters(int n) const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return waiting_ >= n; });
}

Clock& system_clock_instance() {
  // Never destroyed: a thread still running while the process exits may wait on it. The program
  // itself waits on its platform's own clock.
  static RealClock* const clock = new RealClock;
  return *clock;
}

}  // namespace morvane
