// Delivery of a recognised dictation: deciding what the utterance means and acting on it, in this
// order: a command-mode utterance runs as a command, a remember or forget phrase changes the
// personal dictionary, the text is processed (and formatted for the target program), an editing
// command changes the text pasted just before, an undo or send command presses keys, a voice edit
// rewrites the selection, a note goes to the notes and the clipboard, and an ordinary dictation
// passes through the dictation mode and the optional translation into the history and the target
// window.
//
// Runs on the pipeline thread. Before every paste, key press or clipboard change it checks that
// the dictation is still the one being processed: after an Escape or the watchdog, nothing more
// reaches the desktop.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "dictation/dictation_host.h"
#include "dictation/pipeline.h"

namespace morvane {

// Editing commands act on a paste into the same window for this long.
inline constexpr std::chrono::seconds kEditWindow{180};
inline constexpr std::chrono::milliseconds kEnterAfterSend{180};

inline constexpr std::string_view kNotHeardText = "Не расслышал. Попробуйте ещё раз";
inline constexpr std::string_view kPasteFailedText = "Текст скопирован, нажмите Ctrl+V";
inline constexpr std::string_view kNoteCopiedText =
    "Сохранено в Заметки и скопировано, нажмите Ctrl+V";
inline constexpr std::string_view kNoteSavedText = "Сохранено в Заметки";
inline constexpr std::string_view kRewriteEmptyText = "Не получилось переписать";
inline constexpr std::string_view kEditTitle = "Правка: {}";
inline constexpr std::string_view kTranslatingText = "Перевожу…";
inline constexpr std::string_view kTranslateNeedsAiText =
    "Для перевода скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»";

// Acts on the recognised `text` of the job; returns the notice to end the dictation with.
std::optional<std::string> deliver_text(DictationHost& host, std::string_view text,
                                        const PipelineJob& job);

// Pastes with the program's injector; an error without one. `field_read`: the target field's
// text read ahead (see TextInjector::paste_text).
Result<PasteOutcome> paste_into_focus(DictationHost& host, std::string_view text, bool give_back,
                                      std::shared_ptr<const FieldRead> field_read = nullptr);

}  // namespace morvane
