/*
 * Runs callbacks at their due times on one thread, which the first scheduled timer starts. Callers
 * edit the timer map under the mutex, set the changed flag, then wake both the condition variable,
 * where the thread sleeps while there are no timers, and the clock, where it sleeps until the
 * earliest due time. Callbacks run with the mutex released, so they may schedule, cancel or stop.
 */
#include "util/timers.h"

#include "util/threads.h"

namespace morvane {

TimerService::TimerService(Clock& clock) : core_(std::make_shared<Core>(clock)) {}

TimerService::~TimerService() {
  stop();
}

TimerId TimerService::after(std::chrono::nanoseconds delay, std::function<void()> fn) {
  return schedule(delay, std::chrono::nanoseconds(0), std::move(fn));
}

TimerId TimerService::every(std::chrono::nanoseconds period, std::function<void()> fn) {
  return schedule(period, period, std::move(fn));
}

TimerId TimerService::schedule(std::chrono::nanoseconds delay, std::chrono::nanoseconds period,
                               std::function<void()> fn) {
  Core& c = *core_;
  const SteadyTime due =
      c.clock.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
  TimerId id = 0;
  {
    std::lock_guard lock(c.mu);
    if (c.stopping) return 0;
    id = c.next_id++;
    c.timers.emplace(id, Timer{due, period, std::move(fn)});
    c.changed = true;
    if (!c.thread.joinable()) {
      // The thread holds its own reference to the shared state, which keeps that state alive if
      // stop has to detach it.
      c.thread = start_named_thread("timers", [core = core_] { run(core); });
    }
  }
  c.cv.notify_all();
  c.clock.wake_all();
  return id;
}

bool TimerService::cancel(TimerId id) {
  Core& c = *core_;
  std::function<void()> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(c.mu);
    auto it = c.timers.find(id);
    // A one-shot timer leaves the map before its callback runs, so cancelling it from then on
    // gives false. A running callback is not waited for.
    if (it == c.timers.end()) return false;
    dropped = std::move(it->second.fn);
    c.timers.erase(it);
    c.changed = true;
  }
  c.cv.notify_all();
  c.clock.wake_all();
  return true;
}

void TimerService::stop() {
  Core& c = *core_;
  std::map<TimerId, Timer> dropped;
  std::thread thread;
  {
    std::lock_guard lock(c.mu);
    c.stopping = true;
    c.changed = true;
    dropped.swap(c.timers);
    thread = std::move(c.thread);
  }
  c.cv.notify_all();
  c.clock.wake_all();
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    // A callback dropped the service's owner: the thread cannot join itself. It holds the
    // shared state and returns as soon as the callback does.
    thread.detach();
  } else {
    thread.join();
  }
}

size_t TimerService::pending() const {
  std::lock_guard lock(core_->mu);
  return core_->timers.size();
}

std::map<TimerId, TimerService::Timer>::iterator TimerService::earliest(Core& c) {
  auto best = c.timers.begin();
  for (auto it = c.timers.begin(); it != c.timers.end(); ++it) {
    // The strict comparison keeps the lowest id among equal due times, the timer scheduled first.
    if (it->second.due < best->second.due) best = it;
  }
  return best;
}

void TimerService::run(const std::shared_ptr<Core>& core) {
  Core& c = *core;
  std::unique_lock lock(c.mu);
  while (!c.stopping) {
    if (c.timers.empty()) {
      c.cv.wait(lock, [&] { return c.stopping || !c.timers.empty(); });
      continue;
    }
    const SteadyTime due = earliest(c)->second.due;
    c.changed = false;
    lock.unlock();
    // Every change sets the flag before waking the clock, so the wait never misses one.
    const bool interrupted = c.clock.wait_until(due, [&] { return c.changed.load(); });
    const SteadyTime now = c.clock.now();
    lock.lock();
    if (interrupted || c.stopping || c.timers.empty()) continue;
    // Looked up again because the map was unlocked during the wait.
    auto it = earliest(c);
    if (it->second.due > now) continue;
    std::function<void()> fn;
    if (it->second.period.count() > 0) {
      fn = it->second.fn;
      // Counted from the previous due time, so lateness does not add up. With a period of 10 s, a
      // timer due at 20 but run at 45 is next due at 30, then 40, both at once, and then at 50.
      it->second.due +=
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(it->second.period);
    } else {
      fn = std::move(it->second.fn);
      c.timers.erase(it);
    }
    lock.unlock();
    run_guarded("timer", fn);
    fn = nullptr;
    lock.lock();
  }
}

}  // namespace morvane
