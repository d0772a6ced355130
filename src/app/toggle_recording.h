// The host command toggle_recording: the main window's record button. It stops a recording, or
// hides the main window and starts one, so the text goes to the window that had the focus
// before.
#pragma once

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "command/typed_command.h"
#include "util/result.h"

namespace morvane {

// Time for the focus to return to the previous window once "main" is hidden.
inline constexpr std::chrono::milliseconds kToggleHidePause{150};

// The dictation controller's entry points: the dictation subsystem's in the program, fakes in
// tests.
struct DictationCalls {
  std::function<bool(const AppHandle&, bool note_mode)> start_dictation;
  std::function<void(const AppHandle&)> stop_dictation;
};
DictationCalls program_dictation_calls();

// Recording: stop. Idle: hide "main", wait 150 ms through the clock, start without note mode.
// Processing: nothing.
void toggle_recording(const AppHandle& app, const DictationCalls& calls);
// The host command; replies null.
Result<nlohmann::ordered_json> toggle_recording_command(const AppHandle& app, const NoArgs& args);

}  // namespace morvane
