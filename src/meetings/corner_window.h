// The small windows of the meetings, "badge" and "callprompt": made on demand at the top-right
// corner of the primary monitor, 20 logical pixels from its top and right edges (its whole area,
// task bars included), on a short-lived thread so the caller never waits for the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "meetings/recorder_host.h"
#include "platform/page_windows.h"

namespace morvane {

// Frameless, transparent, shadowless, always on top, off the task bar, not resizable, not
// focused when shown, titled "Morvane".
WindowDefinition corner_window_definition(std::string_view label, std::string_view page,
                                          double width, double height);
// Where a window `width` logical pixels wide goes on the monitor, in physical pixels.
PhysicalPosition corner_position(const MonitorInfo& monitor, double width);
// Shows the window when it exists (page, size and place unchanged); otherwise makes it and moves
// it to the corner. Failures are ignored.
void create_corner_window(PageWindows& windows, std::string_view label, std::string_view page,
                          double width, double height);
// create_corner_window on a thread of the program.
void spawn_corner_window(RecorderHost& host, std::string_view label, std::string_view page,
                         double width, double height);

}  // namespace morvane
