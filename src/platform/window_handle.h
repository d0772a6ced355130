// A handle of another program's window (the target of a dictation); 0 means none.
#pragma once

#include <cstdint>

namespace morvane {

using WindowHandle = uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

}  // namespace morvane
