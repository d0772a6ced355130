// The one ordered end of the program's work, used by the program after its quit and by the
// tests: each subsystem stops its own work, in an order where nothing stopped is needed by what
// stops after it.
//
//   1. stop flags: a model or local-model download stops at its next piece (its partial file
//      goes), no meeting processing starts (unfinished meetings resume at the next start);
//   2. every child process that ends with the program ends, with what it started (downloader,
//      decoder, local model server); later starts are refused;
//   3. media: jobs cancelled (their work folders go) and the subsystem's threads joined;
//   4. speech: the load threads are joined;
//   5. meetings: a recording still running is finished (its tracks written), call detection
//      stops;
//   6. the local model server's record is cleared;
//   7. the App's timers are dropped and its thread group joined (`thread_limit` at most);
//   8. the history writes reach the disk.
//
// The program holds it to an overall deadline and ends the process when that passes; the wait
// for a dictation or meeting to finish (quit.h) comes before it.
#pragma once

#include <chrono>

#include "app/app_state.h"

namespace morvane {

// How long the program lets the ordered end take before it ends the process anyway.
inline constexpr std::chrono::seconds kShutdownLimit{15};

// Idempotent; never call it from a thread of the App or of a subsystem.
void shut_down_program(const AppHandle& app, std::chrono::nanoseconds thread_limit);

}  // namespace morvane
