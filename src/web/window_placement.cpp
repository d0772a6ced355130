#include "web/window_placement.h"

#include <cmath>
#include <limits>

#include "util/percent_encoding.h"

namespace morvane {

namespace {

int32_t clamp_pixel(int64_t value) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value < lo ? lo : value > hi ? hi : value);
}

// The properties that the three run-time windows share: transparent window and page, no frame,
// no shadow, always on top, no taskbar button, not resizable, not focused when shown.
WindowDefinition small_window(std::string label, std::string url, double width, double height) {
  WindowDefinition w;
  w.label = std::move(label);
  w.url = std::move(url);
  w.width = width;
  w.height = height;
  w.title = "Morvane";
  w.transparent = true;
  w.decorations = false;
  w.shadow = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.resizable = false;
  w.focus = false;
  w.visible = true;
  return w;
}

}  // namespace

int32_t to_pixel(double value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(t);
}

PhysicalPosition restart_prompt_position(const MonitorInfo& m) {
  double s = m.scale_factor;
  return {clamp_pixel(int64_t{m.work_position.x} + m.work_size.width - to_pixel(392 * s)),
          clamp_pixel(int64_t{m.work_position.y} + m.work_size.height - to_pixel(138 * s))};
}

PhysicalPosition corner_window_position(const MonitorInfo& m, double width) {
  double s = m.scale_factor;
  return {clamp_pixel(int64_t{m.position.x} + m.size.width - to_pixel((width + 20) * s)),
          clamp_pixel(int64_t{m.position.y} + to_pixel(20 * s))};
}

std::string call_prompt_url(std::string_view app_name) {
  return "prompt.html?app=" + percent_encode_query(app_name);
}

WindowDefinition restart_window_definition() {
  WindowDefinition w = small_window("restart", "restart.html", 380, 126);
  w.focusable = false;
  return w;
}

WindowDefinition badge_window_definition() {
  return small_window("badge", "badge.html", 300, 52);
}

WindowDefinition call_prompt_window_definition(std::string_view app_name) {
  return small_window("callprompt", call_prompt_url(app_name), 360, 118);
}

}  // namespace morvane
