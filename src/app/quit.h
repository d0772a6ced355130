// The orderly end of the program: a dictation that is still recording and a meeting recording
// are stopped and allowed to finish (for about a minute at most) before the program exits with
// code 0. The update installer uses the same wait.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "app/app_state.h"

namespace morvane {

inline constexpr std::string_view kQuitWaitingLog = "quit: waiting for dictation/meeting to finish";
inline constexpr std::chrono::milliseconds kQuitPoll{200};
inline constexpr std::chrono::seconds kQuitWaitLimit{60};
inline constexpr std::chrono::milliseconds kQuitPause{500};

// How the wait stops what runs: the subsystems' entry points in the program, fakes in tests.
struct QuitCalls {
  std::function<void(const AppHandle&)> stop_meeting;
  std::function<void(const AppHandle&)> stop_dictation;
};
// The program's: stop_meeting and stop_dictation.
QuitCalls program_quit_calls();

// Returns at once (no log, no pause) when the phase is Idle and no meeting is recorded.
// Otherwise logs, stops the meeting recording, stops a dictation that is Recording (one being
// processed is left to finish), then checks every 200 ms until the phase is Idle and no meeting
// is recorded or 60 s have passed, and pauses 500 ms. In either case it then puts back an output
// volume still lowered for a dictation. Waits through the App's clock; never call
// it on the event loop's thread.
void wait_for_idle_before_quit(const AppHandle& app, const QuitCalls& calls);
void wait_for_idle_before_quit(const AppHandle& app);

// Body of the quit thread: the wait, then an exit request with code 0.
void quit_app(const AppHandle& app, const QuitCalls& calls);
void quit_app(const AppHandle& app);

// Starts quit_app on a thread of its own. When no thread can be had the program ends at once
// with "failed to spawn thread".
void spawn_quit_thread(const AppHandle& app);

}  // namespace morvane
