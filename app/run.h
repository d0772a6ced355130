// The program's entry: prepares the speech engine's environment, assembles the application from
// the desktop's services and the program's handlers, builds the application context and runs the
// event loop on the main thread until an exit is requested.
#pragma once

#include "app/app_state.h"
#include "app/event_loop.h"

namespace morvane {

// Never returns once the event loop has run: the process then ends with the requested exit code
// (0 for a quit). A second start hands its arguments to the running copy and returns 0; a
// failure to start returns 1, a fault while building the application context ends the process
// with 101.
int run(int argc, char** argv);

// The loop's events: at the final one a local language-model server started by the program is
// stopped. Every other event is ignored.
void on_run_event(const AppHandle& app, RunEvent event);

}  // namespace morvane
