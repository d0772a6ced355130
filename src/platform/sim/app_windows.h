// Simulated application windows: a scripted list of top-level windows, the close requests made
// (a closed window leaves the list) and scripted shortcut folders (real folders, usually
// temporary ones).
#pragma once

#include <mutex>
#include <vector>

#include "platform/app_windows.h"

namespace morvane::sim {

class SimAppWindows : public AppWindows {
 public:
  std::vector<TopLevelWindow> top_level_windows() override;
  void close_window(uint64_t handle) override;
  std::vector<std::filesystem::path> shortcut_folders() override;

  void set_windows(std::vector<TopLevelWindow> windows);
  void set_shortcut_folders(std::vector<std::filesystem::path> folders);
  std::vector<uint64_t> closed() const;  // handles asked to close, in order

 private:
  mutable std::mutex mu_;
  std::vector<TopLevelWindow> windows_;
  std::vector<std::filesystem::path> folders_;
  std::vector<uint64_t> closed_;
};

}  // namespace morvane::sim
