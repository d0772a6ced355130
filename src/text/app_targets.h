// Finding the application a spoken name means: one of the visible application windows (to close
// it) or one of the applications that can be opened (seven standard ones under fixed names, then
// every application the desktop's menu lists). Names are compared by their sound keys, so a
// Russian pronunciation finds an English or transliterated name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installed_apps.h"
#include "platform/window_handle.h"

namespace morvane {

// One application that can be opened.
struct AppTarget {
  std::string name;                  // display name used in the reply
  std::vector<std::string> aliases;  // names the user may say; only these are matched
  std::string launch;                // the id of the installed application that opens it
  bool operator==(const AppTarget&) const = default;
};

// One visible application window.
struct AppWindow {
  std::string name;  // the display name taken from the window title
  std::string exe;   // lower-case executable file name; "" when it cannot be read
  WindowHandle window = kNoWindow;
  bool operator==(const AppWindow&) const = default;
};

AppTarget new_app_target(std::string_view name, const std::vector<std::string>& aliases,
                         std::string_view launch);

// The seven standard applications (text editor, calculator, file manager, settings, task
// manager, painting program, terminal) under their fixed names and aliases, each opening the
// first installed application of its menu category; one with no such application is left out.
std::vector<AppTarget> builtin_targets(const std::vector<InstalledApp>& apps);

// The standard applications followed by every installed one (its name and its names in other
// languages as aliases); uninstallers, read-me and help entries are left out.
std::vector<AppTarget> build_app_targets(const std::vector<InstalledApp>& apps);

// The best window for the spoken name: matched on its name, then its executable name. Nothing
// when no candidate sounds close enough.
std::optional<AppWindow> match_running_app(std::string_view spoken,
                                           const std::vector<AppWindow>& windows);

// The best target for the spoken name, matched on its aliases.
std::optional<AppTarget> match_installed_app(std::string_view spoken,
                                             const std::vector<AppTarget>& targets);

}  // namespace morvane
