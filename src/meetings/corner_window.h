// Showing the meetings' small windows, "badge" and "callprompt" (their definitions and corner
// place are web/window_placement's): made on demand at the top-right corner of the primary
// monitor, on a short-lived thread so the caller never waits for the window.
#pragma once

#include "meetings/recorder_host.h"
#include "platform/page_windows.h"

namespace morvane {

// Shows the window when it exists (page, size and place unchanged); otherwise makes it and moves
// it to the corner. Failures are ignored.
void create_corner_window(PageWindows& windows, const WindowDefinition& definition);
// create_corner_window on a thread of the program.
void spawn_corner_window(RecorderHost& host, WindowDefinition definition);

}  // namespace morvane
