// The hot keys' handlers: the hot-key loop that turns chord events into dictation calls, the
// handler of every registered global shortcut and the main key pressed in the program's own
// window; and the owner of the input hooks' listener and the loop thread.
#pragma once

#include <atomic>
#include <thread>

#include "dictation/chord.h"
#include "dictation/hotkey_actions.h"
#include "dictation/input_watch.h"
#include "platform/global_shortcuts.h"
#include "platform/input_hooks.h"

namespace morvane {

// Body of the hot-key loop thread: Pressed is a press of the main key, Released its release,
// Interrupted cancels the dictation. Ends when the channel is closed.
void run_hotkey_loop(const ChordReceiver& receiver, const HotkeyActions& actions);

// Every press and release of a registered global shortcut. Escape cancels on a press; the
// other hot keys act on a press in a fixed order of precedence; a shortcut that is none of
// them is the main key (press and release).
void handle_global_shortcut(const HotkeyActions& actions, const Shortcut& shortcut,
                            ShortcutState state);

// The main key went down or up in the program's own window, which sees the chord's keys itself
// (only while the main key is "Ctrl+Win", and only where the input hooks do not watch: then the
// chord sees the keys already). From Idle, the window "main" is hidden first and the recording
// starts 150 ms later, once the focus went back to the user's window.
void window_hotkey(const HotkeyActions& actions, bool down);

// The chord for the program's life: the input hooks' listener feeds the chord channel, and the
// loop thread turns its events into dictation calls. Going away stops the hooks, which drops
// the last sender and so closes the channel, and joins the loop thread.
class HotkeyThreads {
 public:
  // A hooks facility that is missing or cannot watch is logged ("keyboard hook failed: ...");
  // the chord then does nothing and the registered hot keys still work.
  HotkeyThreads(InputHooks* hooks, InputWatchTargets targets, HotkeyActions actions);
  ~HotkeyThreads();
  HotkeyThreads(const HotkeyThreads&) = delete;
  HotkeyThreads& operator=(const HotkeyThreads&) = delete;

  bool watching() const { return watching_; }

 private:
  InputHooks* hooks_;
  bool watching_ = false;
  std::thread loop_;
};

}  // namespace morvane
