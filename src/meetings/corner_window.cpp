#include "meetings/corner_window.h"

#include <cstdint>
#include <memory>

namespace morvane {

WindowDefinition corner_window_definition(std::string_view label, std::string_view page,
                                          double width, double height) {
  WindowDefinition d;
  d.label = std::string(label);
  d.url = std::string(page);
  d.title = "Morvane";
  d.width = width;
  d.height = height;
  d.resizable = false;
  d.decorations = false;
  d.transparent = true;
  d.shadow = false;
  d.always_on_top = true;
  d.always_on_bottom = false;
  d.skip_taskbar = true;
  d.focus = false;
  return d;
}

PhysicalPosition corner_position(const MonitorInfo& monitor, double width) {
  const double scale = monitor.scale_factor;
  const auto right = static_cast<int32_t>((width + 20) * scale);
  const auto top = static_cast<int32_t>(20 * scale);
  return {monitor.position.x + monitor.size.width - right, monitor.position.y + top};
}

void create_corner_window(PageWindows& windows, std::string_view label, std::string_view page,
                          double width, double height) {
  if (windows.exists(label)) {
    (void)windows.show(label);
    return;
  }
  if (!windows.create(corner_window_definition(label, page, width, height))) return;
  std::optional<MonitorInfo> monitor = windows.primary_monitor();
  if (!monitor) return;
  (void)windows.set_position(label, corner_position(*monitor, width));
}

void spawn_corner_window(RecorderHost& host, std::string_view label, std::string_view page,
                         double width, double height) {
  host.spawn("corner window", [keep = host.shared_from_this(), label = std::string(label),
                               page = std::string(page), width, height] {
    create_corner_window(keep->windows(), label, page, width, height);
  });
}

}  // namespace morvane
