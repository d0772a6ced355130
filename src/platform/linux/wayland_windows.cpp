/*
 * Mirrors the compositor's list of toplevels in a map and answers window queries from it. open()
 * binds the manager and waits one round trip for the map to fill; after that the listeners keep it
 * current through appeared(), titled(), named(), activated() and closed(). Queries and commands
 * run on the connection's thread, where the events arrive too, so the map needs no lock. Callers
 * refer to windows by ids counted up here, not by protocol pointers.
 */
#include "platform/linux/wayland_windows.h"

#include <wayland-client.h>

#include <algorithm>

#include "util/unicode.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace morvane::linux_os {

namespace {

WaylandAppWindows* self(void* data) {
  return static_cast<WaylandAppWindows*>(data);
}

using Handle = zwlr_foreign_toplevel_handle_v1;

// The array's size is in bytes: 8 bytes hold two states. An empty array gives false, which is how
// a window losing the activation is noticed.
bool has_activated(wl_array* states) {
  const auto* begin = static_cast<const uint32_t*>(states->data);
  const auto* end = begin + states->size / sizeof(uint32_t);
  return std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

// The entries are matched to the protocol's events by position, so their order is fixed. Events of
// no interest get an empty function because libwayland aborts when an event meets a null entry.
const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    [](void* data, Handle* h, const char* title) { self(data)->titled(h, title); },
    [](void* data, Handle* h, const char* app_id) { self(data)->named(h, app_id); },
    [](void*, Handle*, wl_output*) {},  // output_enter
    [](void*, Handle*, wl_output*) {},  // output_leave
    [](void* data, Handle* h, wl_array* states) {
      self(data)->activated(h, has_activated(states));
    },
    [](void*, Handle*) {},  // done: each change is taken as it comes
    [](void* data, Handle* h) { self(data)->closed(h); },
    [](void*, Handle*, Handle*) {},  // parent
};

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
    [](void* data, zwlr_foreign_toplevel_manager_v1*, Handle* h) { self(data)->appeared(h); },
    [](void* data, zwlr_foreign_toplevel_manager_v1*) { self(data)->finished(); }};

}  // namespace

Result<std::unique_ptr<WaylandAppWindows>> WaylandAppWindows::open(WaylandConnection& connection) {
  const WaylandGlobals& g = connection.globals();
  if (g.foreign_toplevel_name == 0) return err("the compositor does not list its windows");
  std::unique_ptr<WaylandAppWindows> windows(new WaylandAppWindows(connection));
  Status made = connection.call<void>([&](wl_display* display) -> Status {
    // Version 3 is the one that brought the parent event, the last the listener handles. A
    // compositor offering 2 is bound at 2, since asking for more than it offers is a protocol
    // error.
    windows->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        g.registry, g.foreign_toplevel_name, &zwlr_foreign_toplevel_manager_v1_interface,
        std::min<uint32_t>(g.foreign_toplevel_version, 3)));
    // Has to come before the round trip: events for an object without a listener are discarded,
    // and the windows already open would be missed.
    zwlr_foreign_toplevel_manager_v1_add_listener(windows->manager_, &kManagerListener,
                                                  windows.get());
    // The windows open now, with their titles and states, arrive before this round trip is back.
    if (!wayland_round_trip(display)) return err("the Wayland connection broke off");
    return {};
  });
  // Returning here destroys `windows`, so the destructor also has to cope with a half-finished
  // opening.
  if (!made) return err(made.error());
  return windows;
}

WaylandAppWindows::~WaylandAppWindows() {
  (void)connection_.call<void>([this](wl_display* display) -> Status {
    // Null when the compositor ended the manager earlier by itself, or when it was not bound.
    if (manager_ != nullptr) {
      // The compositor confirms the stop (`finished`, which destroys the manager) after the
      // windows it announced before it: all within this round trip, while this object takes them.
      zwlr_foreign_toplevel_manager_v1_stop(manager_);
      (void)wayland_round_trip(display);
      finished();  // no answer: the connection broke off
    }
    // Done after the round trip, so that handles announced while stopping are in the map and are
    // destroyed as well.
    for (auto& [handle, toplevel] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    toplevels_.clear();
    wl_display_flush(display);
    return {};
  });
}

std::vector<TopLevelWindow> WaylandAppWindows::top_level_windows() {
  auto list = connection_.call<std::vector<TopLevelWindow>>(
      [this](wl_display*) -> Result<std::vector<TopLevelWindow>> {
        std::vector<TopLevelWindow> out;
        for (const auto& [handle, t] : toplevels_) {
          out.push_back({t.id, t.title, true, to_lower(t.app_id)});
        }
        // The map is ordered by pointer, which says nothing about the windows. Ids count upwards,
        // so this gives the order in which they appeared.
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.handle < b.handle; });
        return out;
      });
  return list.value_or({});
}

void WaylandAppWindows::close_window(uint64_t handle) {
  with_toplevel(handle, [](Handle* h) { zwlr_foreign_toplevel_handle_v1_close(h); });
}

// kNoWindow stands both for no activated toplevel and for a failed call.
WindowHandle WaylandAppWindows::foreground_window() {
  auto id = connection_.call<WindowHandle>([this](wl_display*) -> Result<WindowHandle> {
    for (const auto& [handle, t] : toplevels_) {
      if (t.activated) return t.id;
    }
    return kNoWindow;
  });
  return id.value_or(kNoWindow);
}

std::optional<std::string> WaylandAppWindows::window_exe_name(WindowHandle window) {
  auto name = connection_.call<std::string>([&](wl_display*) -> Result<std::string> {
    for (const auto& [handle, t] : toplevels_) {
      // A window that is known but has no app id yet ends in the same error as an unknown one, so
      // the caller gets nullopt for both.
      if (t.id == window && !t.app_id.empty()) return to_lower(t.app_id);
    }
    return err("no such window");
  });
  if (!name) return std::nullopt;
  return *name;
}

void WaylandAppWindows::activate(WindowHandle window) {
  wl_seat* seat = connection_.globals().seat;
  // The activate request has to name a seat; without one nothing is sent.
  if (seat == nullptr) return;
  with_toplevel(window, [seat](Handle* h) { zwlr_foreign_toplevel_handle_v1_activate(h, seat); });
}

// When no toplevel has the id, the work is not called and the caller is not told.
void WaylandAppWindows::with_toplevel(WindowHandle window,
                                      const std::function<void(Handle*)>& work) {
  (void)connection_.call<void>([&](wl_display* display) -> Status {
    for (const auto& [handle, t] : toplevels_) {
      if (t.id != window) continue;
      work(handle);
      // Sends the request now instead of leaving it in the client's buffer until something else
      // flushes.
      wl_display_flush(display);
    }
    return {};
  });
}

void WaylandAppWindows::appeared(Handle* toplevel) {
  // The entry and its id exist before the listener is attached, so later events find a complete
  // entry. Ids are not reused: one kept from a closed window does not come to mean another.
  toplevels_[toplevel].id = next_id_++;
  zwlr_foreign_toplevel_handle_v1_add_listener(toplevel, &kToplevelListener, this);
}

void WaylandAppWindows::titled(Handle* toplevel, const char* title) {
  toplevels_[toplevel].title = title;
}

void WaylandAppWindows::named(Handle* toplevel, const char* app_id) {
  toplevels_[toplevel].app_id = app_id;
}

void WaylandAppWindows::activated(Handle* toplevel, bool on) {
  toplevels_[toplevel].activated = on;
}

void WaylandAppWindows::closed(Handle* toplevel) {
  // Leaving the map hides the window from queries and keeps the destructor from destroying the
  // handle a second time.
  toplevels_.erase(toplevel);
  zwlr_foreign_toplevel_handle_v1_destroy(toplevel);
}

void WaylandAppWindows::finished() {
  // Reached from the event and again from the destructor; the null check and the reset keep the
  // manager from being destroyed twice.
  if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  manager_ = nullptr;
}

}  // namespace morvane::linux_os
