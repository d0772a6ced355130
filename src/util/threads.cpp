#include "util/threads.h"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "util/log.h"

namespace morvane {

bool run_guarded(std::string_view what, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must go on unwinding
  } catch (const std::exception& e) {
    log_line(std::string(what) + " failed: " + e.what());
  } catch (...) {
    log_line(std::string(what) + " failed: unknown exception");
  }
  return false;
}

std::thread start_named_thread(std::string_view name, std::function<void()> body) {
  try {
    std::thread thread([what = "thread " + std::string(name), body = std::move(body)] {
      run_guarded(what, body);
    });
    std::string short_name(name.substr(0, 15));
    pthread_setname_np(thread.native_handle(), short_name.c_str());
    return thread;
  } catch (const std::system_error& e) {
    log_line(std::string(kSpawnFailedText) + ": " + e.what());
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

ThreadGroup::~ThreadGroup() {
  join_all(std::chrono::nanoseconds::max());
}

void ThreadGroup::spawn(std::string_view name, std::function<void()> body) {
  reap_finished();
  std::lock_guard lock(mu_);
  if (closed_) {
    log_line("thread " + std::string(name) + " not started: the program is quitting");
    return;
  }
  Member& member = members_.emplace_back();
  member.name = std::string(name);
  member.thread = start_named_thread(
      name,
      [wake = wake_, done = member.done, body = std::move(body), what = "thread " + member.name] {
        run_guarded(what, body);
        done->store(true);
        std::lock_guard wake_lock(wake->mu);
        if (wake->clock) wake->clock->wake_all();
      });
}

void ThreadGroup::reap_finished() {
  std::list<Member> finished;
  {
    std::lock_guard lock(mu_);
    for (auto it = members_.begin(); it != members_.end();) {
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), members_, it);
      it = next;
    }
  }
  for (Member& m : finished) m.thread.join();
}

bool ThreadGroup::join_all(std::chrono::nanoseconds limit) {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  auto all_done = [this] {
    std::lock_guard lock(mu_);
    for (const Member& m : members_) {
      if (!m.done->load() && m.thread.get_id() != std::this_thread::get_id()) return false;
    }
    return true;
  };
  bool ended = false;
  if (limit == std::chrono::nanoseconds::max()) {
    while (!clock_.wait_for(std::chrono::hours(1), all_done)) {
    }
    ended = true;
  } else {
    ended = clock_.wait_for(limit, all_done);
  }
  std::list<Member> members;
  {
    std::lock_guard lock(mu_);
    members.swap(members_);
  }
  // A thread detached here ends after join_all returns, when the clock may be gone with the
  // group's owner: it must no longer wake it.
  bool detached = false;
  for (Member& m : members) {
    if (m.thread.get_id() == std::this_thread::get_id()) {
      // The owner went away on one of the group's own threads, which cannot join itself; it
      // has nothing left to do but return.
      detached = true;
      m.thread.detach();
    } else if (m.done->load()) {
      m.thread.join();
    } else {
      detached = true;
      // The process is about to exit; a thread stuck in a system call must not hold that up.
      log_line("thread " + m.name + " still running at quit");
      m.thread.detach();
    }
  }
  if (detached) {
    std::lock_guard lock(wake_->mu);
    wake_->clock = nullptr;
  }
  return ended;
}

size_t ThreadGroup::running() const {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const Member& m : members_) n += !m.done->load();
  return n;
}

}  // namespace morvane
