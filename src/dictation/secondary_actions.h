// The dictation's secondary actions behind the other hot keys, the tray and two commands: paste
// the last dictation again, dictate a note, a translated dictation, a command or a prompt,
// rewrite the selected text by voice, translate the selected text in place, and switch the
// dictation mode. Each runs briefly on its caller's thread; longer work (the selection actions)
// runs on a thread of the program's.
#pragma once

#include <string_view>

#include "dictation/dictation_host.h"

namespace morvane {

inline constexpr std::string_view kVoiceEditNeedsAiText =
    "Для правки голосом скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»";
inline constexpr std::string_view kSelectToEditText =
    "Сначала выделите текст, который нужно изменить";
inline constexpr std::string_view kSelectToTranslateText =
    "Сначала выделите текст, который нужно перевести";
inline constexpr std::string_view kTranslationEmptyText = "Не получилось перевести";
inline constexpr std::string_view kModeNoticeText = "Режим: {}";

// Pastes the last delivered text, or else the newest dictation of the history, in any phase.
void paste_last_text(DictationHost& host);

// Idle: starts a dictation of the kind; Recording: stops it; Processing: nothing. A translated
// dictation sets translate_once, a command dictation command_mode (only with win_commands_on),
// a prompt dictation prompt_once, each only when the recording started.
void toggle_note_dictation(DictationHost& host);
void toggle_translate_dictation(DictationHost& host);
void toggle_command_dictation(DictationHost& host);
void toggle_prompt_dictation(DictationHost& host);

// Recording: stops; Idle: copies the selection and starts the dictation whose words rewrite it
// (on a thread of its own), when an AI serves rewriting.
void voice_edit_hotkey(DictationHost& host);
// The thread body: copies the selection, starts a dictation and keeps the selection for it.
void voice_edit_selection(DictationHost& host);

// Idle and no translation running: translates the selection in place on a thread of its own.
void translate_selection_hotkey(DictationHost& host);
// The thread body: copy, translate, paste over the selection; clears selection_busy at the end.
void translate_selection(DictationHost& host);

// Idle only: the next dictation mode, saved, with a notice of its title.
void cycle_dictation_mode(DictationHost& host);
// The mode after `mode` in the cycle; "message" after an unknown one.
std::string_view next_dictation_mode(std::string_view mode);

}  // namespace morvane
