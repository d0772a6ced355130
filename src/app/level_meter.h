// The level meter of a recording: while the phase is Recording it sends the window "indicator"
// the event "level" with [input level 0..1, seconds since the recording started] every 50 ms,
// the first at once. A failed microphone stream ends the recording as a release of the key does.
#pragma once

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "util/clock.h"

namespace morvane {

inline constexpr Millis kLevelInterval{50};

// What ends the recording when the microphone stream fails: the dictation controller's
// stop_dictation. Called with no lock held.
using StopDictation = std::function<void(const AppHandle&)>;

// Seconds from `started` to `now` as a 32-bit float (whole seconds plus nanoseconds / 1e9);
// 0 without a start or when `now` lies before it.
float seconds_since(std::optional<SteadyTime> started, SteadyTime now);

// The meter's body; returns within 50 ms after the phase leaves Recording, or at once after a
// failed stream was handed to `stop`.
void run_level_meter(const AppHandle& app, const StopDictation& stop);
// Starts the meter on a thread of its own (one per recording).
void start_level_meter(const AppHandle& app, StopDictation stop);

}  // namespace morvane
