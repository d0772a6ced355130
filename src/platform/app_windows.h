// Other programs as the desktop shows them: their top-level windows, the one in front and the
// program behind it, bringing a window to the front and a polite request that one of them
// close.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_handle.h"

namespace morvane {

struct TopLevelWindow {
  uint64_t handle = 0;  // the desktop's handle of the window; 0 is never a window
  std::string title;
  bool visible = false;
  std::string exe;  // lower-case file name of the owning program's executable; "" when unreadable
};

// What kind of place a window is, for telling where typed text cannot go.
enum class WindowKind {
  Ordinary,
  Desktop,   // the desktop itself
  Taskbar,   // a taskbar or panel
  FileView,  // a file manager whose file list, folder tree or view has the focus, with no caret
};

class AppWindows {
 public:
  virtual ~AppWindows() = default;
  // Every top-level window, in the desktop's enumeration order.
  virtual std::vector<TopLevelWindow> top_level_windows() = 0;
  // Asks the window to close (a close message); does not wait. An unknown handle is ignored.
  virtual void close_window(uint64_t handle) = 0;
  // The window that has the keyboard focus; kNoWindow when none.
  virtual WindowHandle foreground_window() = 0;
  // The lower-case file name of the executable of the window's program; none when the window
  // has no process or it cannot be read.
  virtual std::optional<std::string> window_exe_name(WindowHandle window) = 0;
  virtual WindowKind window_kind(WindowHandle window) = 0;
  // Asks the desktop to restore the window when minimised, raise it and give it the focus;
  // does not wait for that to happen.
  virtual void activate(WindowHandle window) = 0;
};

}  // namespace morvane
