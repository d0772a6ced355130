// Other programs' windows on an X11 desktop with an EWMH window manager: the client list, the
// active window, titles, the process behind a window (_NET_WM_PID, then its executable in /proc),
// window types, activation and close requests. Without a display there are no windows.
#pragma once

#include <mutex>

#include "platform/app_windows.h"
#include "platform/linux/env.h"

namespace morvane::linux_os {

class X11AppWindows : public AppWindows {
 public:
  explicit X11AppWindows(EnvLookup env);
  ~X11AppWindows() override;

  std::vector<TopLevelWindow> top_level_windows() override;
  void close_window(uint64_t handle) override;
  WindowHandle foreground_window() override;
  std::optional<std::string> window_exe_name(WindowHandle window) override;
  WindowKind window_kind(WindowHandle window) override;
  void activate(WindowHandle window) override;

 private:
  struct Conn;
  EnvLookup env_;
  std::mutex mu_;  // the connection is used by one caller at a time
  Conn* conn_ = nullptr;
  Conn* connection();  // under mu_; null without a display
};

// The lower-case file name of the executable of a process; none when it cannot be read.
std::optional<std::string> process_exe_name(long pid);

}  // namespace morvane::linux_os
