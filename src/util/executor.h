// A small task executor: a fixed pool of worker threads running posted jobs in order of
// submission.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

class Executor {
 public:
  explicit Executor(unsigned workers = 4);
  ~Executor();  // finishes the queued tasks, then joins the workers
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs a fire-and-forget job on a worker; an exception it lets out is logged, and the worker
  // goes on with the next job.
  void post(std::function<void()> job);

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace morvane
