// The windows that host code makes at run time ("restart", "badge", "callprompt"): their
// properties, where they are placed on the primary monitor, and the call prompt's page address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/page_windows.h"

namespace morvane {

// A scaled value as a pixel coordinate: truncated toward zero, clamped to the 32-bit signed
// range; a value that is not a number gives 0.
int32_t to_pixel(double value);

// The restart prompt (380 x 126) in the bottom-right corner of the work area, 12 from its right
// and bottom edges: (x + w - trunc(392 s), y + h - trunc(138 s)).
PhysicalPosition restart_prompt_position(const MonitorInfo& monitor);

// A corner window of logical width `width` in the top-right corner of the whole monitor, 20 from
// its right and top edges: (x + w - trunc((width + 20) s), y + trunc(20 s)).
PhysicalPosition corner_window_position(const MonitorInfo& monitor, double width);

// "prompt.html?app=" and the name's UTF-8 bytes, ASCII letters and digits kept, every other byte
// as "%" and two upper-case hex digits.
std::string call_prompt_url(std::string_view app_name);

WindowDefinition restart_window_definition();
WindowDefinition badge_window_definition();
WindowDefinition call_prompt_window_definition(std::string_view app_name);

}  // namespace morvane
