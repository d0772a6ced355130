// Finding the application a spoken name means: one of the visible application windows (to close
// it) or one of the applications that can be opened (seven built-in ones and every shortcut of
// the Start menu). Names are compared by their sound keys, so a Russian pronunciation finds an
// English or transliterated name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_windows.h"
#include "platform/window_handle.h"

namespace morvane {

// One application that can be opened.
struct AppTarget {
  std::string name;                  // display name used in the reply
  std::vector<std::string> aliases;  // names the user may say; only these are matched
  std::string launch;                // a program file name, a settings address or a shortcut path
  bool operator==(const AppTarget&) const = default;
};

// One visible application window.
struct AppWindow {
  std::string name;  // the display name taken from the window title
  std::string exe;   // lower-case executable file name; "" when it cannot be read
  WindowHandle hwnd = kNoWindow;
  bool operator==(const AppWindow&) const = default;
};

AppTarget new_app_target(std::string_view name, const std::vector<std::string>& aliases,
                         std::string_view launch);

// The seven built-in applications, in their fixed order.
std::vector<AppTarget> builtin_targets();

// Appends the .lnk shortcuts found in `folder` and up to three levels of its subfolders (linked
// folders are not followed); uninstallers, read-me and help shortcuts are left out. Unreadable
// folders and entries are skipped.
void scan_start_menu_shortcuts(const std::filesystem::path& folder, std::vector<AppTarget>& list,
                               int depth);

// The built-in targets followed by the shortcuts of the folders, in order.
std::vector<AppTarget> build_app_targets(const std::vector<std::filesystem::path>& folders);

// The process-wide target list: built on first use from the shortcut folders of `windows` and
// never refreshed (applications installed later are found after a restart). Threads asking
// during the build wait for it.
const std::vector<AppTarget>& builtin_app_targets(AppWindows& windows);

// The best window for the spoken name: matched on its name, then its executable name without
// ".exe". Nothing when no candidate sounds close enough.
std::optional<AppWindow> match_running_app(std::string_view spoken,
                                           const std::vector<AppWindow>& windows);

// The best target for the spoken name, matched on its aliases.
std::optional<AppTarget> match_installed_app(std::string_view spoken,
                                             const std::vector<AppTarget>& targets);

}  // namespace morvane
