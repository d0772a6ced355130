// Simulated application windows: a scripted list of top-level windows, the one in front, the kind
// of each and the close requests made (a closed window leaves the list). Activating a known window
// brings it to the front unless the test made that window refuse.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/app_windows.h"

namespace morvane::sim {

class SimAppWindows : public AppWindows {
 public:
  std::vector<TopLevelWindow> top_level_windows() override;
  void close_window(uint64_t handle) override;
  WindowHandle foreground_window() override;
  std::optional<std::string> window_exe_name(WindowHandle window) override;
  WindowKind window_kind(WindowHandle window) override;
  void activate(WindowHandle window) override;

  void set_windows(std::vector<TopLevelWindow> windows);
  std::vector<uint64_t> closed() const;  // handles asked to close, in order
  // The user (or another program) brings a window to the front; kNoWindow: none is.
  void set_foreground(WindowHandle window);
  void set_kind(WindowHandle window, WindowKind kind);
  void refuse_activation(WindowHandle window);
  std::vector<WindowHandle> activated() const;  // handles asked to come forward, in order

 private:
  mutable std::mutex mu_;
  std::vector<TopLevelWindow> windows_;
  std::vector<uint64_t> closed_;
  WindowHandle foreground_ = kNoWindow;
  std::map<WindowHandle, WindowKind> kinds_;
  std::set<WindowHandle> refusing_;
  std::vector<WindowHandle> activated_;
};

}  // namespace morvane::sim
