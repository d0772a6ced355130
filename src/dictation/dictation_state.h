// The dictation's part of the program's shared state: the recorder, the phase, the controller's
// flags and texts, and the hot keys. Each field has its own lock or is atomic; take one lock at a
// time and copy out. `controller_lock` is the one exception: the controller holds it over a whole
// start, stop, cancel or finish (see controller.h), and takes the field locks inside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dictation/ducking.h"
#include "dictation/hotkey_loop.h"
#include "dictation/input_watch.h"
#include "dictation/phase.h"
#include "dictation/recorder.h"
#include "dictation/text_injection.h"
#include "platform/window_handle.h"
#include "util/clock.h"
#include "util/guarded.h"

namespace morvane {

// The last ordinary dictation pasted, which a spoken editing command may change for a while.
struct LastPaste {
  std::string text;  // exactly what was pasted
  WindowHandle target_window = kNoWindow;
  SteadyTime pasted_at;
};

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

  // Raised when a recording goes to the pipeline, when a processing dictation is cancelled and by
  // the processing watchdog; late work of an older dictation compares it and drops its result.
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> note_mode{false};
  std::atomic<bool> translate_once{false};
  std::atomic<bool> prompt_once{false};
  std::atomic<bool> command_mode{false};
  std::atomic<bool> selection_busy{false};  // a selection translation runs
  // When the press of the main key started the recording (push-to-talk).
  Guarded<std::optional<SteadyTime>> hotkey_pressed_at;
  // The window in front when the recording started; then the one that receives the text.
  Guarded<WindowHandle> target_window{kNoWindow};
  // The selected text the next dictation rewrites (a voice edit).
  Guarded<std::optional<std::string>> voice_edit_source;
  // The last delivered text, pasted again on request.
  Guarded<std::optional<std::string>> last_text;
  Guarded<std::optional<LastPaste>> last_paste;

  // Held over a whole start, stop, cancel, finish and watchdog expiry: two of them never
  // interleave, so a recording is stopped once and a finished pipeline never ends a newer one.
  std::mutex controller_lock;
  // Serialises the threads that bring the Escape registration in line with the phase.
  std::mutex escape_lock;

  // Puts text into the focused program; made by the setup step (none in a state built alone).
  // After the fields it reads, so its threads end before they go.
  std::unique_ptr<TextInjector> injector;
  // The chord's hook listener and the hot-key loop thread; made by the setup step. Last, so it
  // stops (and stops reading the fields above) before they go.
  std::unique_ptr<HotkeyThreads> hotkeys;

  DictationPhase dictation_phase() const { return static_cast<DictationPhase>(phase.load()); }
};

}  // namespace morvane
