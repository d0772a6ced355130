// Other programs as the desktop shows them: their visible top-level windows, a polite request
// that one of them close, and the folders that hold the shortcuts of installed applications.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane {

struct TopLevelWindow {
  uint64_t handle = 0;  // the desktop's handle of the window; 0 is never a window
  std::string title;
  bool visible = false;
  std::string exe;  // lower-case file name of the owning program's executable; "" when unreadable
};

class AppWindows {
 public:
  virtual ~AppWindows() = default;
  // Every top-level window, in the desktop's enumeration order.
  virtual std::vector<TopLevelWindow> top_level_windows() = 0;
  // Asks the window to close (a close message); does not wait. An unknown handle is ignored.
  virtual void close_window(uint64_t handle) = 0;
  // The folders with the shortcuts of installed applications (.lnk files, searched in order;
  // the machine-wide folder before the user's). Only folders that exist.
  virtual std::vector<std::filesystem::path> shortcut_folders() = 0;
};

}  // namespace morvane
