// Application windows on Linux, headless for now: this build speaks to no window system, so it
// sees no windows, closes none, and knows no shortcut folders (desktop entries are not .lnk
// shortcuts).
#pragma once

#include "platform/app_windows.h"

namespace morvane::linux_os {

class HeadlessAppWindows : public AppWindows {
 public:
  std::vector<TopLevelWindow> top_level_windows() override { return {}; }
  void close_window(uint64_t) override {}
  std::vector<std::filesystem::path> shortcut_folders() override { return {}; }
};

}  // namespace morvane::linux_os
