// The dictation's host commands. (`toggle_recording` is answered by the shell.)
#pragma once

#include <functional>

#include "command/command_spec.h"
#include "dictation/hotkey_actions.h"
#include "platform/app_windows.h"

namespace morvane {

// What the commands call of the controller.
struct DictationCommandCalls {
  std::function<void()> toggle_note;
};

// `running_apps` lists the programs with windows on `windows`, which outlives the table.
CommandTable dictation_commands(AppWindows& windows, DictationCommandCalls calls);

// `window_hotkey`: the main key pressed or released in the program's own window.
CommandTable hotkey_commands(HotkeyActions actions);

}  // namespace morvane
