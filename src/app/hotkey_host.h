// The shell's side of the hot keys: connects the dictation's hot-key handlers to the dictation
// controller, the secondary actions, the meeting toggle, the window "main" and the timers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "dictation/hotkey_actions.h"

namespace morvane {

// Each action looks the App up when it runs and does nothing once the App is gone, so the
// hot-key loop thread and the handlers never keep the App alive.
HotkeyActions program_hotkey_actions(std::weak_ptr<App> app);

// The hot-key notice the state shows: a failed registration, else what keeps the keys from
// reaching every window of this desktop (in the interface language), else none.
std::optional<std::string> hotkey_notice(const App& app, std::optional<std::string> failed);

// The setup step: starts watching the desktop's input for the chord and the hot-key loop
// thread; both live in the dictation's state until it goes.
void start_hotkey_threads(const AppHandle& app);

}  // namespace morvane
