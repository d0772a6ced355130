// The window "main": brought to the user on request, hidden (never closed) by a close request,
// and shown again when the program is started a second time.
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

// A second start of the program handed over its arguments and working folder; neither is used.
void on_second_instance(const AppHandle& app, const std::vector<std::string>& args,
                        const std::string& working_dir);

// A close request of "main" hides it instead; every other event passes unchanged.
void on_window_event(const App& app, WindowEvent& event);

}  // namespace morvane
