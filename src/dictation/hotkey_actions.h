// What the hot keys set off, as the shell connects it: the dictation controller's entry points,
// the secondary actions and the few shell services the handlers need. An action left empty
// does nothing (its subsystem is not part of the program).
#pragma once

#include <chrono>
#include <functional>

#include "dictation/phase.h"
#include "store/settings.h"

namespace morvane {

struct HotkeyActions {
  // What the handlers read: a copy of the live settings, the controller's phase.
  std::function<Settings()> settings;
  std::function<DictationPhase()> phase;

  // The dictation controller.
  std::function<bool(bool note_mode)> start_dictation;  // true when a recording started
  std::function<void()> stop_dictation;
  std::function<void()> cancel_dictation;
  std::function<void()> press_dictation_hotkey;
  std::function<void()> release_dictation_hotkey;
  std::function<void()> translate_once;  // translate the text of the dictation just started

  // The secondary actions.
  std::function<void()> paste_last_text;
  std::function<void()> translate_selection;
  std::function<void()> toggle_prompt_dictation;
  std::function<void()> voice_edit;
  std::function<void()> cycle_dictation_mode;
  std::function<void()> toggle_command_dictation;
  std::function<void()> toggle_meeting;  // starts the meeting toggle on a thread of its own

  // The shell and the desktop.
  std::function<void()> hide_main_window;  // when it exists
  // When the program's own window has the focus: hides the main window and returns once the
  // focus has gone to the window below (or after a time limit), so a dictation started then
  // goes there and not into this program.
  std::function<void()> leave_own_window;
  // Runs the job after the delay without blocking the caller.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> run_later;
  std::function<void()> mask_menu_key;
  // The input hooks watch the desktop, the program's own windows included: the chord then
  // sees the main key pressed in them by itself.
  std::function<bool()> chord_watched;
};

}  // namespace morvane
