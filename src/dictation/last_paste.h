// The last pasted dictation: the editing voice commands act on it for a while after the paste.
#pragma once

#include <string>

#include "dictation/window_handle.h"
#include "util/clock.h"

namespace morvane {

struct LastPaste {
  std::string text;
  WindowHandle target = kNoWindow;
  SteadyTime at{};
};

}  // namespace morvane
