// A small task executor: a fixed pool of worker threads running spawned tasks in order of
// submission; block_on waits for a task's result.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace morvane {

class Executor {
 public:
  explicit Executor(unsigned workers = 4);
  ~Executor();  // finishes the queued tasks, then joins the workers
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  template <class F>
  auto spawn(F f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto fut = task->get_future();
    post([task] { (*task)(); });
    return fut;
  }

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

// Waits for a spawned task and returns its result.
template <class T>
T block_on(std::future<T> fut) {
  return fut.get();
}

}  // namespace morvane
