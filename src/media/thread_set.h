// The owner of the media subsystem's threads: the file worker, link jobs, the inbox watcher and
// the downloader's self-update. Each thread is joined: finished ones when the next one starts,
// the rest when the set closes.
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
  ~ThreadSet() { join_all(); }
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Runs `body` on a new thread of the set; false (and nothing runs) once the set is closed or
  // the system gives no thread.
  bool spawn(std::function<void()> body);
  // Closes the set and joins every thread. Never call it from a thread of the set.
  void join_all();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_finished();  // with mu_ held

  std::mutex mu_;
  bool closed_ = false;
  std::list<Worker> workers_;
};

}  // namespace morvane
