/*
 * Shows a labelled window again or creates and places it, with the work handed to a thread that
 * keeps the host alive.
 */
#include "meetings/corner_window.h"

#include <optional>
#include <utility>

#include "web/window_placement.h"

namespace morvane {

void create_corner_window(PageWindows& windows, const WindowDefinition& definition) {
  if (windows.exists(definition.label)) {
    (void)windows.show(definition.label);
    return;
  }
  // The window must exist before it can be moved. If no primary monitor is known, it stays where
  // it was created.
  if (!windows.create(definition)) return;
  std::optional<MonitorInfo> monitor = windows.primary_monitor();
  if (!monitor) return;
  (void)windows.set_position(definition.label, corner_window_position(*monitor, definition.width));
}

void spawn_corner_window(RecorderHost& host, WindowDefinition definition) {
  host.services().spawn("corner window",
                        [keep = host.shared_from_this(), definition = std::move(definition)] {
                          create_corner_window(*keep->services().platform().windows, definition);
                        });
}

}  // namespace morvane
