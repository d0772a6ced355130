// The program's event loop: the main thread runs it. Jobs posted from any thread (the setup
// step, synchronous host commands, a second start) run on it one at a time, in the order they
// were posted. An exit request ends it with an exit code.
//
// The running program has one loop, registered in the App's shell state; request_program_exit
// reaches it from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace morvane {

class App;

enum class RunEvent {
  ExitRequested,  // an exit was asked for; the loop is about to end
  Exit,           // the loop has ended: the last event
};

class EventLoop {
 public:
  using Job = std::function<void()>;

  // Queues a job; after the loop has ended the job is dropped.
  void post(Job job);
  // Asks the loop to end with `code`. The first request counts; it is never refused.
  void request_exit(int code);
  // Runs queued jobs on the calling thread until an exit is requested (one made before run
  // counts too), reports ExitRequested and then Exit to `on_event`, and returns the code. Jobs
  // still queued then are dropped.
  int run(const std::function<void(RunEvent)>& on_event);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::optional<int> exit_code_;
  bool ended_ = false;
};

// The loop that exit requests of this process go to; null to unset.
void set_program_loop(App& app, EventLoop* loop);
// Asks the program's loop to end with `code`. Without a loop the process ends at once with it.
void request_program_exit(const App& app, int code);

}  // namespace morvane
