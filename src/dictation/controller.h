// The dictation controller: one dictation at a time, from the key press through recording and
// processing back to idle. The phase moves Idle -> Recording (start_dictation) -> Processing
// (stop_dictation, stop.h) -> Idle (finish_dictation, cancel_dictation or the processing
// watchdog); a stop that finds nothing usable goes straight back to Idle.
//
// Threads: the entry points run on their callers' threads (hot-key loop, event loop, command
// threads, the level meter, the pipeline). Start, stop, cancel, finish and the watchdog's expiry
// each hold the state's controller_lock for their whole run, so they never interleave: a release
// racing the level meter stops a recording once, and a pipeline that finishes late never ends a
// newer dictation. The lock is never held while waiting for another thread of the dictation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dictation/dictation_host.h"
#include "platform/global_shortcuts.h"

namespace morvane {

inline constexpr std::string_view kEscapeShortcut = "Escape";
// A hold of the main key longer than this stops the recording on release (push-to-talk); a
// shorter one leaves it running until the next press (tap-to-toggle).
inline constexpr std::chrono::milliseconds kPushToTalkHold{400};
// An engine idle this long is warmed up when a recording starts.
inline constexpr std::chrono::seconds kWarmUpAfterIdle{300};

inline constexpr std::string_view kNoModelText = "Сначала скачайте модель распознавания";
inline constexpr std::string_view kModelDownloadingText = "Модель ещё скачивается…";
inline constexpr std::string_view kMicFailedText = "Не удалось включить микрофон: {}";

// Starts a recording; true when the microphone records. Does nothing while a dictation runs.
bool start_dictation(DictationHost& host, bool note);
// Discards the running dictation without a sound or notice; nothing when idle.
void cancel_dictation(DictationHost& host);
// Ends the dictation: back to idle, the notice shown or else the indicator hidden.
void finish_dictation(DictationHost& host, const std::optional<std::string>& notice);
// finish_dictation, only while `generation` is still the running dictation's and it processes.
// False (and nothing done) otherwise.
// finish_dictation for a caller that already holds the controller lock.
void finish_dictation_locked(DictationHost& host, const std::optional<std::string>& notice);
bool finish_dictation_of(DictationHost& host, uint64_t generation,
                         const std::optional<std::string>& notice);
// Whether the dictation of `generation` is still the one being processed.
bool dictation_current(DictationState& state, uint64_t generation);

// The main hot key went down or up.
void press_dictation_hotkey(DictationHost& host);
void release_dictation_hotkey(DictationHost& host);

// Brings the Escape registration in line with the phase, on a short thread of its own.
void update_escape_shortcut(DictationHost& host);

}  // namespace morvane
