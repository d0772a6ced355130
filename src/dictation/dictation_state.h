// The dictation's part of the program's shared state: the recorder, the phase and the hot keys.
// Each field has its own lock or is atomic; take one lock at a time and copy out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dictation/ducking.h"
#include "dictation/hotkey_loop.h"
#include "dictation/input_watch.h"
#include "dictation/phase.h"
#include "dictation/recorder.h"
#include "util/clock.h"
#include "util/guarded.h"

namespace morvane {

struct DictationState {
  Guarded<Recorder> recorder{new_recorder()};
  // Lowers the output while recording; made by the setup step (none in a state built alone).
  std::unique_ptr<OutputDucking> ducking;
  Guarded<std::optional<SteadyTime>> recording_started_at;
  // The text of the last failed hot-key registration.
  Guarded<std::optional<std::string>> hotkey_error;
  // Whether the keyboard hook treats Ctrl+Win as the dictation key.
  std::atomic<bool> chord_enabled{true};
  std::atomic<uint8_t> phase{static_cast<uint8_t>(DictationPhase::Idle)};
  // The user's last real key or button press, written by the input hooks.
  LastInput last_input;
  // The chord's hook listener and the hot-key loop thread; made by the setup step. Last, so it
  // stops (and stops reading the fields above) before they go.
  std::unique_ptr<HotkeyThreads> hotkeys;

  DictationPhase dictation_phase() const { return static_cast<DictationPhase>(phase.load()); }
};

}  // namespace morvane
