/*
 * Carries out the side actions of a dictation according to its current phase. The toggles share
 * one start-or-stop switch, while the two selection actions copy the selection on a spawned thread
 * before they start a dictation or ask for a translation. What a started dictation is for travels
 * in the note argument or in a mark in the shared state, set once the start has succeeded. The
 * selection_busy flag is taken by the hot key handler and released by the thread body, so one
 * selection translation runs at a time.
 */
#include "dictation/secondary_actions.h"

#include <array>
#include <utility>

#include "dictation/controller.h"
#include "dictation/delivery.h"
#include "dictation/stop.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/threads.h"
#include "util/unicode.h"

namespace morvane {

namespace {

struct ModeStep {
  std::string_view id;
  std::string_view title;  // Russian source text
};

// The order here is the order of the cycle, and the last entry leads back to the first. The ids
// are stored in the settings, the titles are shown in the notice.
constexpr std::array<ModeStep, 7> kModeCycle = {{
    {"plain", "Обычный"},
    {"message", "Сообщение"},
    {"email", "Письмо"},
    {"tasks", "Список задач"},
    {"promptChat", "Промт для ИИ-чата"},
    {"promptMedia", "Промт для картинок и видео"},
    {"code", "Код"},
}};

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Idle: start, then mark the dictation with `flag` when it started; Recording: stop.
void toggle_flagged(DictationHost& host, std::atomic<bool>* flag, bool note = false) {
  switch (host.state().dictation_phase()) {
    case DictationPhase::Idle:
      if (start_dictation(host, note) && flag) *flag = true;
      break;
    case DictationPhase::Recording:
      stop_dictation(host);
      break;
    case DictationPhase::Processing:
      break;
  }
}

// Takes the first match, so it relies on the history being kept newest first. The text is returned
// as a copy because the store's lock ends with this function.
std::optional<std::string> newest_dictation(DictationHost& host) {
  auto store = host.store().lock();
  for (const Entry& entry : store->history) {
    if (entry.source == "dictation") return entry.text;
  }
  return std::nullopt;
}

// A missing injector and a failed copy both give an empty string, which the callers treat like an
// empty selection and answer with a notice.
std::string copied_selection(DictationHost& host) {
  TextInjector* injector = host.state().injector.get();
  if (!injector) return {};
  Result<std::string> copied = injector->copy_selection();
  return copied ? std::move(copied).value() : std::string();
}

// Clears the selection-busy flag however the translation ends.
struct SelectionBusy {
  std::atomic<bool>& flag;
  ~SelectionBusy() { flag = false; }
};

// The indicator is hidden before the result is looked at, so it is gone in the failure cases too.
// An empty or blank translation is refused here, since pasting it would wipe out the selected
// text.
void translate_copied(DictationHost& host, const Settings& settings, const std::string& selection) {
  std::string target = host.selection_target_language(selection, settings);
  host.show_working(kTranslatingText);
  Result<std::string> translated = host.translate(settings, selection, target);
  host.hide_indicator();
  if (!translated) return host.services().show_notice(translated.error());
  if (blank(*translated)) return host.services().show_notice(std::string(kTranslationEmptyText));
  // Stored before the paste, so paste_last_text can bring the translation back when the paste does
  // not arrive.
  host.state().last_text.set(*translated);
  log_line("translate selection: " + std::to_string(count_scalars(selection)) + " → " +
           std::to_string(count_scalars(*translated)) + " chars (" + target + ")");
  if (TextInjector* injector = host.state().injector.get()) {
    (void)injector->paste_text(*translated, settings.give_back_clipboard);
  }
}

}  // namespace

void paste_last_text(DictationHost& host) {
  std::optional<std::string> text = host.state().last_text.get();
  // The history is searched just when no last text is held in the state; with neither, the key
  // does nothing.
  if (!text) text = newest_dictation(host);
  if (!text) return;
  bool give_back = host.services().settings().give_back_clipboard;
  if (TextInjector* injector = host.state().injector.get()) {
    injector->paste_on_worker(std::move(*text), give_back);
  }
}

void toggle_note_dictation(DictationHost& host) {
  toggle_flagged(host, nullptr, true);
}

void toggle_translate_dictation(DictationHost& host) {
  toggle_flagged(host, &host.state().translate_once);
}

void toggle_command_dictation(DictationHost& host) {
  if (!host.services().settings().win_commands_on) return;
  toggle_flagged(host, &host.state().command_mode);
}

void toggle_prompt_dictation(DictationHost& host) {
  toggle_flagged(host, &host.state().prompt_once);
}

void voice_edit_hotkey(DictationHost& host) {
  switch (host.state().dictation_phase()) {
    case DictationPhase::Recording:
      stop_dictation(host);
      return;
    case DictationPhase::Processing:
      return;
    case DictationPhase::Idle:
      break;
  }
  if (!host.ai_available(host.services().settings(), DictationAiTask::Modes)) {
    return host.services().show_notice(std::string(kVoiceEditNeedsAiText));
  }
  // The thread holds its own share of the host, as it may outlive this call. Copying the selection
  // waits for the other program, which would hold up the hot key's thread.
  host.services().spawn("voice edit", [shared = host.share()] { voice_edit_selection(*shared); });
}

void voice_edit_selection(DictationHost& host) {
  std::string selection = copied_selection(host);
  if (blank(selection)) return host.services().show_notice(std::string(kSelectToEditText));
  // The selection is kept after the start succeeded, so a refused start leaves no source text
  // behind for a later, ordinary dictation.
  if (start_dictation(host, false)) host.state().voice_edit_source.set(std::move(selection));
}

void translate_selection_hotkey(DictationHost& host) {
  if (host.state().dictation_phase() != DictationPhase::Idle) return;
  // The exchange tests and sets the flag in one step: of two quick presses one gets false and goes
  // on, the other gets true and returns.
  if (host.state().selection_busy.exchange(true)) return;
  host.services().spawn("translate selection",
                        [shared = host.share()] { translate_selection(*shared); });
}

void translate_selection(DictationHost& host) {
  // Declared first so that each return below, the early ones included, releases the flag taken by
  // translate_selection_hotkey; otherwise later presses would be ignored.
  SelectionBusy busy{host.state().selection_busy};
  Settings settings = host.services().settings();
  if (!host.ai_available(settings, DictationAiTask::Translation)) {
    return host.services().show_notice(std::string(kTranslateNeedsAiText));
  }
  std::string selection = copied_selection(host);
  if (blank(selection)) return host.services().show_notice(std::string(kSelectToTranslateText));
  // A fault in the request is a failed translation for the user, not the end of the program.
  if (!run_guarded("translate selection", [&] { translate_copied(host, settings, selection); })) {
    host.hide_indicator();
    host.services().show_notice(std::string(kTranslationEmptyText));
  }
}

// With seven modes, "code" at index 6 gives (6 + 1) % 7 = 0, which is "plain". An unknown id is
// handled as if it were "plain" and moves on to "message".
std::string_view next_dictation_mode(std::string_view mode) {
  for (size_t i = 0; i < kModeCycle.size(); ++i) {
    if (kModeCycle[i].id == mode) return kModeCycle[(i + 1) % kModeCycle.size()].id;
  }
  return "message";
}

void cycle_dictation_mode(DictationHost& host) {
  if (host.state().dictation_phase() != DictationPhase::Idle) return;
  std::string next;
  // The next mode is worked out inside the change itself, from the same settings object it is
  // written to, so it does not rest on an earlier copy. The string next carries the result out for
  // the notice.
  host.services().change_settings([&next](Settings& s) {
    next = std::string(next_dictation_mode(s.dictation_mode));
    s.dictation_mode = next;
  });
  std::string_view title;
  for (const ModeStep& step : kModeCycle) {
    if (step.id == next) title = step.title;
  }
  host.services().show_notice(t_format(kModeNoticeText, {t(title)}));
  host.services().broadcast_state();
}

}  // namespace morvane
