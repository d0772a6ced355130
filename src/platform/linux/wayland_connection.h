// One connection to the Wayland compositor, with the thread that reads its events. Every use of
// the connection's objects runs on that thread: callers hand it work through `call` and wait for
// the answer. The clipboard needs the thread anyway: while it holds the selection it must answer
// other programs' requests for the text at any time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/env.h"
#include "util/result.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_data_control_manager_v1;

namespace morvane::linux_os {

// The compositor's objects the desktop layer uses; a null one is not offered.
struct WaylandGlobals {
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* virtual_keyboard = nullptr;
  zwlr_data_control_manager_v1* data_control = nullptr;
  // The toplevel manager announces the windows as soon as it is bound, so its user binds it
  // (with wl_registry_bind on the connection's thread) once its listener is ready; 0: not offered.
  uint32_t foreign_toplevel_name = 0;
  uint32_t foreign_toplevel_version = 0;
};

class WaylandConnection {
 public:
  // Connects to the compositor WAYLAND_DISPLAY names (a name in XDG_RUNTIME_DIR or an absolute
  // path), learns its globals and starts the event thread.
  static Result<std::unique_ptr<WaylandConnection>> open(const EnvLookup& env);
  ~WaylandConnection();  // ends and joins the event thread, then disconnects
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  // What the compositor offers; read only (the objects themselves belong to the event thread).
  const WaylandGlobals& globals() const { return globals_; }

  // Runs the work on the event thread and returns its answer; an error when the connection has
  // been lost or is closing.
  template <class T>
  Result<T> call(std::function<Result<T>(wl_display*)> work) {
    auto done = std::make_shared<std::promise<Result<T>>>();
    std::future<Result<T>> answer = done->get_future();
    if (!post([done, work = std::move(work)](wl_display* d) { done->set_value(work(d)); },
              [done] { done->set_value(err("the Wayland connection is closed")); })) {
      return err("the Wayland connection is closed");
    }
    return answer.get();
  }

 private:
  struct Task {
    std::function<void(wl_display*)> run;
    std::function<void()> refuse;  // called instead when the thread ends first
  };
  WaylandConnection(wl_display* display, int wake_fd);
  bool post(std::function<void(wl_display*)> run, std::function<void()> refuse);
  void loop();
  bool run_tasks();  // false when the thread is to end
  void refuse_rest();

  wl_display* display_;
  WaylandGlobals globals_;
  int wake_fd_;
  std::mutex mu_;  // guards tasks_ and closed_
  std::deque<Task> tasks_;
  bool closed_ = false;
  std::thread thread_;
};

// A round trip on the event thread: every request sent so far has been handled by the
// compositor and every event it sent back has been dispatched. False when the connection broke.
bool wayland_round_trip(wl_display* display);

}  // namespace morvane::linux_os
