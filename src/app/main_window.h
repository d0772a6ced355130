// The window "main": brought to the user on request, hidden (never closed) by a close request,
// and shown again when the program is started a second time. Where no panel shows the tray icon
// a close request minimises it instead, so the program stays within reach.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "platform/page_windows.h"

namespace morvane {

inline constexpr std::string_view kMainWindowLabel = "main";

// Shows, restores and focuses the window "main", in that order; a failing request does not stop
// the next. Nothing happens without the window. Any thread.
void show_main_window(const App& app);
inline void show_main_window(const AppHandle& app) {
  show_main_window(*app);
}

// A second start of the program handed over its arguments and working folder: its
// remote-control option is carried out (remote_control.h), else the main window is shown. The
// working folder is not used.
void on_second_instance(const AppHandle& app, const std::vector<std::string>& args,
                        const std::string& working_dir);

// Whether the program can be reached through the tray: a panel shows its icon.
bool tray_reachable(const App& app);

// Follows the tray's panel: each change is broadcast as state (the page offers quitting without
// a panel), and when the panel goes away while "main" is hidden, "main" comes back minimised.
void follow_tray_host(const AppHandle& app);

// A close request of "main" hides it instead (minimises it without a tray panel); every other
// event passes unchanged.
void on_window_event(const App& app, WindowEvent& event);

}  // namespace morvane
