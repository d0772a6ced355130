// Jobs run one at a time, in the order they were posted, on one named thread that the queue
// owns. The thread starts with the first job; the destructor runs what is queued and joins it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace morvane {

class SerialQueue {
 public:
  explicit SerialQueue(std::string name) : name_(std::move(name)) {}
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> job);
  // Blocks until every job posted so far has run. Not from a job.
  void wait_idle();

 private:
  void run();

  const std::string name_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace morvane
