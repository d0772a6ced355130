// The pictures of the tray: the icon shown in the notification area and the 16 x 16 glyphs of the
// menu items (mid-grey line art on a transparent background, anti-aliased), drawn once in code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tray.h"

namespace morvane {

enum class TrayGlyph {
  Record,   // a circle with a dot
  Return,   // a hooked return arrow
  Page,     // a page with lines
  People,   // two people
  Levels,   // sound-level bars
  History,  // a clock with a turning arrow
  Sliders,  // two sliders
  Refresh,  // two circling arrows
  Power,    // a power symbol
};

// 16 x 16 pixels of RGBA, rows top to bottom.
const std::vector<uint8_t>& tray_glyph(TrayGlyph glyph);

}  // namespace morvane
