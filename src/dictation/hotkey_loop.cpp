#include "dictation/hotkey_loop.h"

#include <string>
#include <utility>

#include "dictation/hotkeys.h"
#include "util/log.h"
#include "util/threads.h"

namespace morvane {

namespace {

using namespace std::chrono_literals;

// The main key pressed in the window: the recording starts this long after the window hid.
constexpr std::chrono::milliseconds kWindowHideDelay = 150ms;

void call(const std::function<void()>& action) {
  if (action) action();
}

DictationPhase phase_of(const HotkeyActions& actions) {
  return actions.phase ? actions.phase() : DictationPhase::Idle;
}

// The note and translate keys: a recording stops, an idle controller starts one.
void toggle_dictation(const HotkeyActions& actions, bool note_mode, bool translate) {
  switch (phase_of(actions)) {
    case DictationPhase::Recording:
      call(actions.stop_dictation);
      return;
    case DictationPhase::Idle:
      if (actions.start_dictation && actions.start_dictation(note_mode) && translate) {
        call(actions.translate_once);
      }
      return;
    case DictationPhase::Processing:
      return;
  }
}

bool is_escape(const Shortcut& shortcut) {
  return shortcut.modifiers == 0 && shortcut.key == "Escape";
}

// The hot keys other than the main key, in their order of precedence: true when the shortcut is
// one of them (it acts only on a press).
bool run_secondary_key(const HotkeyActions& actions, const Settings& settings,
                       const Shortcut& shortcut, bool pressed) {
  const std::pair<const std::string&, std::function<void()>> keys[] = {
      {settings.hotkey_paste_last, actions.paste_last_text},
      {settings.hotkey_note, [&actions] { toggle_dictation(actions, true, false); }},
      {settings.hotkey_translate, [&actions] { toggle_dictation(actions, false, true); }},
      {settings.hotkey_translate_selection, actions.translate_selection},
      {settings.hotkey_prompt, actions.toggle_prompt_dictation},
      {settings.hotkey_edit, actions.voice_edit},
      {settings.hotkey_cycle_mode, actions.cycle_dictation_mode},
      {settings.hotkey_command, actions.toggle_command_dictation},
      {settings.hotkey_meeting, actions.toggle_meeting},
  };
  for (const auto& [text, action] : keys) {
    if (!hotkey_matches(text, shortcut)) continue;
    if (pressed) call(action);
    return true;
  }
  return false;
}

// The main key: a dictation about to start first leaves the program's own window.
void press_main_key(const HotkeyActions& actions) {
  if (phase_of(actions) == DictationPhase::Idle) call(actions.leave_own_window);
  call(actions.press_dictation_hotkey);
}

}  // namespace

void run_hotkey_loop(const ChordReceiver& receiver, const HotkeyActions& actions) {
  while (std::optional<ChordEvent> event = receiver->receive()) {
    switch (*event) {
      case ChordEvent::Pressed:
        press_main_key(actions);
        break;
      case ChordEvent::Released:
        call(actions.release_dictation_hotkey);
        break;
      case ChordEvent::Interrupted:
        call(actions.cancel_dictation);
        break;
    }
  }
}

void handle_global_shortcut(const HotkeyActions& actions, const Shortcut& shortcut,
                            ShortcutState state) {
  const bool pressed = state == ShortcutState::Pressed;
  if (is_escape(shortcut)) {
    if (pressed) call(actions.cancel_dictation);
    return;
  }
  if (actions.settings && run_secondary_key(actions, actions.settings(), shortcut, pressed)) return;
  if (pressed) return press_main_key(actions);
  call(actions.release_dictation_hotkey);
}

void window_hotkey(const HotkeyActions& actions, bool down) {
  if (!actions.settings || actions.settings().hotkey != kChordHotkey) return;
  // The chord acts on the keys already: acting here too would press the key twice.
  if (actions.chord_watched && actions.chord_watched()) return;
  if (!down) return call(actions.release_dictation_hotkey);
  call(actions.mask_menu_key);
  if (phase_of(actions) != DictationPhase::Idle || !actions.run_later) {
    return call(actions.press_dictation_hotkey);
  }
  call(actions.hide_main_window);
  actions.run_later(kWindowHideDelay, actions.press_dictation_hotkey);
}

HotkeyThreads::HotkeyThreads(InputHooks* hooks, InputWatchTargets targets, HotkeyActions actions)
    : hooks_(hooks) {
  auto [sender, receiver] = make_chord_channel();
  if (hooks_ == nullptr) {
    log_line("keyboard hook failed: no input hooks on this desktop");
  } else if (Status started = start_input_hooks(*hooks_, targets, std::move(sender)); !started) {
    log_line("keyboard hook failed: " + started.error());
  } else {
    watching_ = true;
  }
  loop_ =
      start_named_thread("hotkeys", [receiver = std::move(receiver), actions = std::move(actions)] {
        run_hotkey_loop(receiver, actions);
      });
}

HotkeyThreads::~HotkeyThreads() {
  if (watching_) hooks_->stop();
  // The last owner of the App may let go on the loop thread itself, inside a hot-key action.
  if (loop_.get_id() == std::this_thread::get_id()) {
    loop_.detach();
  } else {
    loop_.join();
  }
}

}  // namespace morvane
