/*
 * Keeps a scripted desktop in memory and answers window queries from it, with each method taking
 * the same mutex. The window list, the kinds, the refusals and the foreground handle are stored
 * apart and linked only by handle, so a test may set them in any order, and replacing the list
 * leaves the other three as they were. Close and activate requests are logged for the test, which
 * reads the logs back as copies.
 */
#include "platform/sim/app_windows.h"

#include <algorithm>

namespace morvane::sim {

std::vector<TopLevelWindow> SimAppWindows::top_level_windows() {
  std::lock_guard lock(mu_);
  return windows_;
}

void SimAppWindows::close_window(uint64_t handle) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const TopLevelWindow& w) { return w.handle == handle; });
  // A handle that is unknown or already closed is not logged.
  if (it == windows_.end()) return;
  windows_.erase(it);
  closed_.push_back(handle);
}

WindowHandle SimAppWindows::foreground_window() {
  std::lock_guard lock(mu_);
  return foreground_;
}

std::optional<std::string> SimAppWindows::window_exe_name(WindowHandle window) {
  std::lock_guard lock(mu_);
  for (const TopLevelWindow& w : windows_) {
    // An entry with an empty exe gives no answer; the result is then nullopt, as for an unknown
    // window.
    if (w.handle == window && !w.exe.empty()) return w.exe;
  }
  return std::nullopt;
}

WindowKind SimAppWindows::window_kind(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = kinds_.find(window);
  return it == kinds_.end() ? WindowKind::Ordinary : it->second;
}

void SimAppWindows::activate(WindowHandle window) {
  std::lock_guard lock(mu_);
  // Logged before the checks, so a refused or unknown window still appears in activated() while
  // the foreground stays put.
  activated_.push_back(window);
  bool known = std::any_of(windows_.begin(), windows_.end(),
                           [&](const TopLevelWindow& w) { return w.handle == window; });
  if (known && !refusing_.contains(window)) foreground_ = window;
}

void SimAppWindows::set_foreground(WindowHandle window) {
  std::lock_guard lock(mu_);
  // Neither windows_ nor refusing_ is consulted, so even a window that refuses activate() can be
  // put in front here.
  foreground_ = window;
}

void SimAppWindows::set_kind(WindowHandle window, WindowKind kind) {
  std::lock_guard lock(mu_);
  kinds_[window] = kind;
}

void SimAppWindows::refuse_activation(WindowHandle window) {
  std::lock_guard lock(mu_);
  refusing_.insert(window);
}

std::vector<WindowHandle> SimAppWindows::activated() const {
  std::lock_guard lock(mu_);
  return activated_;
}

void SimAppWindows::set_windows(std::vector<TopLevelWindow> windows) {
  std::lock_guard lock(mu_);
  windows_ = std::move(windows);
}

std::vector<uint64_t> SimAppWindows::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace morvane::sim
