// Threads with owners. Every thread of the program is either a member of an object that joins it
// (start_named_thread) or belongs to a ThreadGroup, which its owner joins at quit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/clock.h"

namespace morvane {

inline constexpr std::string_view kSpawnFailedText = "failed to spawn thread";

// Runs `body`; an exception it lets out is logged ("<what> failed: <reason>") instead of ending
// the thread, which would end the whole program. False when the body threw. Every thread entry
// point and every job a thread runs for others goes through here.
bool run_guarded(std::string_view what, const std::function<void()>& body);

// A new thread named `name` (the first 15 bytes show in the system's thread lists), its body run
// through run_guarded. When the system gives no thread, the program ends: "failed to spawn
// thread: <reason>" goes to the log and the process ends with exit code 1. The caller owns and
// joins the thread.
std::thread start_named_thread(std::string_view name, std::function<void()> body);

// Named threads of one owner, joined together. Finished threads are joined as new ones start, so
// the group holds only what still runs. Thread-safe; must not be joined from its own threads.
class ThreadGroup {
 public:
  explicit ThreadGroup(Clock& clock) : clock_(clock), wake_(std::make_shared<Wake>(&clock)) {}
  ~ThreadGroup();  // join_all with no time limit
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Starts `body` on a new named thread of the group. After join_all has begun, nothing starts.
  void spawn(std::string_view name, std::function<void()> body);
  // Waits up to `limit` on the clock for every thread to end and joins them. True when all
  // ended; the ones still running are left to the process's exit and logged by name.
  bool join_all(std::chrono::nanoseconds limit);
  // Number of threads that have not ended yet.
  size_t running() const;

 private:
  // How a thread that ends tells join_all; shared, because a thread left running at quit may
  // end after the group is gone (the clock is then forgotten).
  struct Wake {
    explicit Wake(Clock* c) : clock(c) {}
    std::mutex mu;
    Clock* clock;
  };
  struct Member {
    std::string name;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  void reap_finished();

  Clock& clock_;
  std::shared_ptr<Wake> wake_;
  mutable std::mutex mu_;
  std::list<Member> members_;
  bool closed_ = false;
};

}  // namespace morvane
