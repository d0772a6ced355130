// The dictation controller's entry points as the shell, the tray, the commands and the hot keys
// call them: each builds the program's dictation host and calls the controller (src/dictation).
#pragma once

#include "app/app_state.h"

namespace morvane {

// Starts a recording (a note or not); true when the microphone records.
bool start_dictation(const AppHandle& app, bool note_mode);
// Ends a running recording and hands it to the pipeline; nothing unless recording.
void stop_dictation(const AppHandle& app);
// Discards the running dictation (Escape, an interrupted chord); nothing when idle.
void cancel_dictation(const AppHandle& app);
// The main hot key went down (start, or stop a recording) or up (stop after a hold of more than
// 400 ms).
void press_dictation_hotkey(const AppHandle& app);
void release_dictation_hotkey(const AppHandle& app);

// The secondary actions.
void paste_last_text(const AppHandle& app);
void toggle_note_dictation(const AppHandle& app);
void toggle_translate_dictation(const AppHandle& app);
void toggle_command_dictation(const AppHandle& app);
void toggle_prompt_dictation(const AppHandle& app);
void voice_edit_hotkey(const AppHandle& app);
void translate_selection_hotkey(const AppHandle& app);
void cycle_dictation_mode(const AppHandle& app);

}  // namespace morvane
