// The dictation controller's phase, kept in the atomic byte `phase` of AppState and read without
// a lock. The same numbers travel in the "phase" event and in the state view.
#pragma once

#include <cstdint>

namespace morvane {

enum class DictationPhase : uint8_t {
  Idle = 0,
  Recording = 1,
  Processing = 2,
};

}  // namespace morvane
