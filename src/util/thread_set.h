// Short-lived threads of one owner (model loading, paste delays, media jobs): each is joined by
// the owner, finished ones when the next one starts and the rest at the latest when the owner
// goes. Unlike ThreadGroup it needs no clock and waits without a time limit.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane {

class ThreadSet {
 public:
  ThreadSet() = default;
  ~ThreadSet() { close(); }
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Runs `body` on a new thread of the set; false (and nothing runs) once the set is closed.
  // When the system gives no thread the program ends, as for every thread it cannot do without.
  bool spawn(std::function<void()> body);
  // Waits for every thread started so far, including those they start meanwhile. The set stays
  // open. Never call it from a thread of the set.
  void join_all();
  // Refuses new threads from now on, then joins every thread.
  void close();
  // Threads started and not yet finished.
  int running() const;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  mutable std::mutex mu_;
  bool closed_ = false;
  std::list<Worker> workers_;
};

}  // namespace morvane
