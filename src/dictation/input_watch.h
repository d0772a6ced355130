// What the program makes of the desktop's key and button events: the Ctrl+Win chord and the
// instant of the user's last real key or button press.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "dictation/chord.h"
#include "platform/input_hooks.h"
#include "util/clock.h"
#include "util/result.h"

namespace morvane {

// The instant of the user's last real key or button press, lock-free: milliseconds of the
// steady clock plus one (so 0 means no input yet; an instant before the clock's start counts
// as its start). Injection reads it to tell whether the user typed or clicked after a paste.
class LastInput {
 public:
  void note(SteadyTime at);
  std::optional<SteadyTime> last() const;

 private:
  std::atomic<uint64_t> ms_{0};
};

// What the hook reads and writes of the dictation's state.
struct InputWatchTargets {
  const std::atomic<bool>* chord_enabled = nullptr;  // Ctrl+Win is the main key
  LastInput* last_input = nullptr;
  Clock* clock = nullptr;
};

// Starts watching the desktop's input with the chord's sending end. On every event, on the
// hooks' thread: a real key-down or a real left, right or middle button press is noted in
// `last_input`; while the chord is enabled every key event (injected ones too) runs the chord
// machine, whose Pressed masks the menu key first. There is never more than one watcher: when
// one runs already, or the hooks cannot watch, the sender is dropped and the error returned.
Status start_input_hooks(InputHooks& hooks, InputWatchTargets targets, ChordSender sender);

}  // namespace morvane
