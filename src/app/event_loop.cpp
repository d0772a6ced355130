/*
 * Runs queued jobs one by one on the thread that calls `run`, with one mutex guarding the queue,
 * the exit code and the end flag.
 */
#include "app/event_loop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"

namespace morvane {

void EventLoop::post(Job job) {
  {
    std::lock_guard lock(mu_);
    if (ended_) return;
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void EventLoop::request_exit(int code) {
  {
    std::lock_guard lock(mu_);
    if (!exit_code_) exit_code_ = code;
  }
  cv_.notify_one();
}

int EventLoop::run(const std::function<void(RunEvent)>& on_event) {
  std::unique_lock lock(mu_);
  while (true) {
    cv_.wait(lock, [this] { return exit_code_ || !jobs_.empty(); });
    if (exit_code_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked, so that the job itself can call post or request_exit without a deadlock.
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes before the next wait
    lock.lock();
  }
  ended_ = true;
  int code = *exit_code_;
  std::deque<Job> dropped = std::move(jobs_);
  lock.unlock();
  // Destroyed outside the lock, because what a job holds may call post as it goes, and post takes
  // the same mutex.
  dropped.clear();
  on_event(RunEvent::ExitRequested);
  on_event(RunEvent::Exit);
  return code;
}

void set_program_loop(App& app, EventLoop* loop) {
  app.shell().loop.store(loop);
}

void request_program_exit(const App& app, int code) {
  if (EventLoop* loop = app.shell().loop.load()) return loop->request_exit(code);
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace morvane
