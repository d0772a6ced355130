// Other programs' windows in a Wayland session through the compositor's foreign-toplevel
// protocol (wlroots compositors): each toplevel with its title, its app id and whether it is the
// activated one. A Wayland program has no process the compositor names, so its app id (lower
// case) stands for the executable that per-application rules compare.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/app_windows.h"
#include "platform/linux/wayland_connection.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace morvane::linux_os {

class WaylandAppWindows : public AppWindows {
 public:
  // Follows the compositor's toplevels; an error when it offers no foreign-toplevel management.
  static Result<std::unique_ptr<WaylandAppWindows>> open(WaylandConnection& connection);
  ~WaylandAppWindows() override;

  std::vector<TopLevelWindow> top_level_windows() override;
  void close_window(uint64_t handle) override;
  WindowHandle foreground_window() override;
  std::optional<std::string> window_exe_name(WindowHandle window) override;
  // The protocol tells no panels or desktops apart: every toplevel is an ordinary window.
  WindowKind window_kind(WindowHandle) override { return WindowKind::Ordinary; }
  void activate(WindowHandle window) override;

  // The protocol's events, on the connection's thread.
  void appeared(zwlr_foreign_toplevel_handle_v1* toplevel);
  void titled(zwlr_foreign_toplevel_handle_v1* toplevel, const char* title);
  void named(zwlr_foreign_toplevel_handle_v1* toplevel, const char* app_id);
  void activated(zwlr_foreign_toplevel_handle_v1* toplevel, bool on);
  void closed(zwlr_foreign_toplevel_handle_v1* toplevel);
  // The compositor's answer to the stop: the manager is destroyed.
  void finished();

 private:
  struct Toplevel {
    WindowHandle id = kNoWindow;
    std::string title;
    std::string app_id;
    bool activated = false;
  };
  explicit WaylandAppWindows(WaylandConnection& connection) : connection_(connection) {}
  // Runs the work on the connection's thread with the toplevel of the handle (null when gone).
  void with_toplevel(WindowHandle window,
                     const std::function<void(zwlr_foreign_toplevel_handle_v1*)>& work);

  WaylandConnection& connection_;
  // Used on the connection's thread only.
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
  WindowHandle next_id_ = 1;
};

}  // namespace morvane::linux_os
