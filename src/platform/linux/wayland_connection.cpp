/*
 * Connects to the compositor, binds the globals the program uses and then gives the display to one
 * event thread. Other threads queue tasks under the mutex and write to an eventfd, which wakes the
 * thread from its poll; it runs the tasks between batches of Wayland events. When the connection
 * breaks or the destructor closes it, tasks still queued are refused, so their callers stop
 * waiting. A task must not wait for another task, because both need the same thread.
 */
#include "platform/linux/wayland_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace morvane::linux_os {

namespace {

template <class T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* iface, uint32_t offered,
        uint32_t wanted) {
  // Binding above the offered version is a protocol error, hence the lower of the two: offered 7
  // and wanted 1 binds version 1.
  return static_cast<T*>(wl_registry_bind(registry, name, iface, std::min(offered, wanted)));
}

void on_global(void* data, wl_registry* registry, uint32_t name, const char* iface,
               uint32_t version) {
  auto* g = static_cast<WaylandGlobals*>(data);
  // The first seat announced is kept; a further one matches no branch and stays unbound.
  if (std::strcmp(iface, wl_seat_interface.name) == 0 && g->seat == nullptr) {
    g->seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 1);
  } else if (std::strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g->virtual_keyboard = bind<zwp_virtual_keyboard_manager_v1>(
        registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, 1);
  } else if (std::strcmp(iface, zwlr_data_control_manager_v1_interface.name) == 0) {
    g->data_control = bind<zwlr_data_control_manager_v1>(
        registry, name, &zwlr_data_control_manager_v1_interface, version, 1);
  } else if (std::strcmp(iface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    g->foreign_toplevel_name = name;
    g->foreign_toplevel_version = version;
  }
}

// Globals that come or go later (a second seat, an output) change nothing the program uses.
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// The objects bound at open: disconnecting ends them on the compositor's side, but their memory
// on ours goes only with their proxies.
void destroy_globals(WaylandGlobals& g) {
  if (g.data_control != nullptr) zwlr_data_control_manager_v1_destroy(g.data_control);
  if (g.virtual_keyboard != nullptr) zwp_virtual_keyboard_manager_v1_destroy(g.virtual_keyboard);
  if (g.seat != nullptr) wl_seat_destroy(g.seat);
  if (g.registry != nullptr) wl_registry_destroy(g.registry);
  g = {};
}

}  // namespace

bool wayland_round_trip(wl_display* display) {
  return wl_display_roundtrip(display) >= 0;
}

Result<std::unique_ptr<WaylandConnection>> WaylandConnection::open(const EnvLookup& env) {
  std::string name = env("WAYLAND_DISPLAY").value_or("");
  if (name.empty()) return err("WAYLAND_DISPLAY is not set");
  wl_display* display = wl_display_connect(name.c_str());
  if (display == nullptr) return err("cannot connect to the Wayland display " + name);
  // Non-blocking, because the loop also reads the descriptor on turns when nothing was posted.
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    wl_display_disconnect(display);
    return err("cannot make an event descriptor");
  }
  std::unique_ptr<WaylandConnection> c(new WaylandConnection(display, wake));
  c->globals_.registry = wl_display_get_registry(display);
  wl_registry_add_listener(c->globals_.registry, &kRegistryListener, &c->globals_);
  // Runs on the caller's thread while no event thread exists yet, so on_global has filled the
  // globals before anyone else can read them. On failure the destructor cleans up with no thread
  // to join.
  if (!wayland_round_trip(display)) return err("the Wayland display " + name + " broke off");
  c->thread_ = std::thread([raw = c.get()] { raw->loop(); });
  return c;
}

WaylandConnection::WaylandConnection(wl_display* display, int wake_fd)
    : display_(display), wake_fd_(wake_fd) {}

WaylandConnection::~WaylandConnection() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  // The flag is set before this wake-up, so the thread finds it when it next looks for tasks.
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  refuse_rest();
  // Proxies must go while the display still exists, and after the join nothing else uses them.
  destroy_globals(globals_);
  // Disconnecting destroys every object of the connection on the compositor's side.
  wl_display_disconnect(display_);
  close(wake_fd_);
}

// True means the task is queued and will be either run or refused; false means neither function is
// called, and the caller has to report the failure itself.
bool WaylandConnection::post(std::function<void(wl_display*)> run, std::function<void()> refuse) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    tasks_.push_back({std::move(run), std::move(refuse)});
  }
  // Written after the task is queued, so a woken loop finds it. The eventfd adds up its writes, so
  // three posts may cause a single wake-up.
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
  return true;
}

void WaylandConnection::loop() {
  const int fd = wl_display_get_fd(display_);
  while (run_tasks()) {
    // Preparing fails while events are still queued, and those are dispatched first; otherwise the
    // poll could sleep on events already read from the socket.
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) break;
    }
    // Sends the requests made by tasks and listeners before the thread sleeps.
    wl_display_flush(display_);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      wl_display_cancel_read(display_);
      break;
    }
    // A prepared read must end in either a read or a cancel. After an interrupted poll revents is
    // still 0, so it is cancelled.
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display_) < 0) break;
    } else {
      wl_display_cancel_read(display_);
    }
    // A hang-up that comes with readable data does not end the loop yet, so the last events are
    // still dispatched.
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0 && (fds[0].revents & POLLIN) == 0) break;
    if (wl_display_dispatch_pending(display_) < 0) break;
    // Resets the wake-up counter before run_tasks looks at the queue. A post arriving in between
    // is picked up there and costs at most one extra turn.
    uint64_t count = 0;
    (void)!read(wake_fd_, &count, sizeof count);
  }
  // The connection is lost or closing: no further work is taken, and what waits is refused.
  {
    // Closing comes before refusing: a later post returns false instead of leaving a task in a
    // queue that no one serves.
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  refuse_rest();
}

bool WaylandConnection::run_tasks() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mu_);
      // Checked before each task, so closing leaves the remaining ones to refuse_rest.
      if (closed_) return false;
      if (tasks_.empty()) return true;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the lock, so other threads can post during a long task.
    task.run(display_);
  }
}

void WaylandConnection::refuse_rest() {
  std::deque<Task> rest;
  {
    std::lock_guard lock(mu_);
    // Taking the whole queue at once means a second call, from the destructor after the loop's
    // own, finds it empty and refuses nothing twice.
    rest.swap(tasks_);
  }
  for (Task& task : rest) task.refuse();
}

}  // namespace morvane::linux_os
