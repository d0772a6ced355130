// Short-lived threads with one owner: each is joined by the owner, at the latest when the owner
// goes. Finished threads are joined when the next one starts.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace morvane {

class OwnedThreads {
 public:
  OwnedThreads() = default;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  ~OwnedThreads() { join_all(); }

  void spawn(std::function<void()> body);
  void join_all();
  int running() const;  // threads started and not yet finished

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  mutable std::mutex mu_;
  std::list<Entry> threads_;
};

}  // namespace morvane
