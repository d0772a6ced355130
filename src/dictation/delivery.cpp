/*
 * Decides what a recognised utterance means and carries it out through the text injector, the
 * clipboard and the store. deliver_text tries the meanings in a fixed order, and the first that
 * applies ends the delivery; its return value is the closing notice, or none. The helpers share a
 * Delivery, whose current() is asked again after slow steps because a cancel can arrive during
 * them. last_paste links one dictation to the next: it records what was pasted, where and when, so
 * that a later editing command can replace it. The store lock is held for short blocks and
 * released before events are emitted.
 */
#include "dictation/delivery.h"

#include "dictation/controller.h"
#include "dictation/dictation_events.h"
#include "dictation/target_app.h"
#include "services/events.h"
#include "store/history.h"
#include "text/app_format.h"
#include "text/dictation_text.h"
#include "text/dictionary.h"
#include "text/edit_commands.h"
#include "text/remember.h"
#include "text/voice_commands.h"
#include "util/i18n.h"
#include "util/log.h"
#include "util/threads.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// One delivery: the job, the host and the check that the dictation is still running.
struct Delivery {
  // The references and the view are borrowed from the arguments of deliver_text, so a Delivery
  // must not outlive that call.
  DictationHost& host;
  const PipelineJob& job;
  std::string_view received;

  DictationState& state() const { return host.state(); }
  const Settings& settings() const { return job.settings; }
  SpellChecker& spell() const { return *host.services().platform().spell_checker; }
  bool current() const { return dictation_current(host.state(), job.generation); }
  TextInjector* injector() const { return host.state().injector.get(); }
  void remember_paste(std::string text) const {
    state().last_paste.set(
        LastPaste{std::move(text), job.target_window, host.services().clock().now()});
  }
  void history_changed() const { emit(host.services(), HistoryChanged{}); }
};

std::string run_command(const Delivery& d) {
  // Works on the raw recognised text with only the dictionary applied; the usual text processing
  // and program rules are skipped for commands.
  std::string text = apply_dictionary(d.received, d.job.dictionary, d.settings(), d.spell());
  return run_voice_command(d.host.services().platform(), text);
}

std::optional<std::string> remember(const Delivery& d) {
  // Parsed from the raw text, before dictionary replacements or formatting could alter the phrase.
  std::optional<RememberCommand> command = parse_remember_command(d.received);
  if (!command) return std::nullopt;
  std::string reply;
  {
    auto store = d.host.store().lock();
    reply = apply_remember_command(*command, *store, d.spell());
  }
  log_line("remember: command");
  emit(d.host.services(), LibraryChanged{});
  return reply;
}

std::string format_for_program(const Delivery& d, std::string text) {
  std::optional<std::string> exe =
      d.host.services().platform().app_windows->window_exe_name(d.job.target_window);
  std::optional<AppRule> rule;
  {
    auto store = d.host.store().lock();
    rule = find_app_rule(*store, exe);
  }
  if (!rule) return text;
  return apply_app_rule(text, rule->lowercase_start, rule->no_trailing_period);
}

// An editing command for the last paste into the same window, under 180 s old: the pasted text
// is erased with Backspace and the edited text pasted in its place.
bool edit_last_paste(const Delivery& d, const std::string& processed) {
  // False from this function means "not an edit" and lets delivery go on with the text; true means
  // the utterance is used up.
  if (d.job.note || !d.settings().cmd_edit) return false;
  std::optional<LastPaste> last = d.state().last_paste.get();
  if (!last || last->target_window != d.job.target_window) return false;
  SteadyTime now = d.host.services().clock().now();
  // A paste 179 s old can be edited, one 180 s old cannot. A paste time later than now does not
  // count as expired.
  if (last->pasted_at <= now && now - last->pasted_at >= kEditWindow) return false;
  std::optional<EditCommand> command = parse_edit_command(processed);
  if (!command) return false;
  std::optional<std::string> edited = edit_previous_text(*command, last->text, d.spell());
  if (!edited) return false;
  // The utterance was an editing command, so it is used up even when nothing can be typed;
  // returning false would treat the spoken command as ordinary text.
  if (!d.current() || !d.injector()) return true;
  (void)d.injector()->press_backspace(static_cast<int>(count_scalars(last->text)));
  // An edit that leaves no text needs no paste: the erasing was all of it, so this stays true.
  bool landed = true;
  if (!edited->empty() && d.current()) {
    Result<PasteOutcome> pasted =
        d.injector()->paste_text(*edited, d.settings().give_back_clipboard);
    landed = pasted && paste_landed(*pasted);
  }
  if (landed) {
    // Remembering the edited text with a new time lets a further command edit it again, for
    // another 180 s.
    d.remember_paste(*edited);
  } else {
    // The old text is erased and the new one did not arrive. Keeping the record would make a later
    // edit backspace over text that is not there.
    d.state().last_paste.set(std::nullopt);
  }
  return true;
}

// The recognised text without white space and trailing "." and "!".
std::string spoken_send_word(std::string_view text) {
  std::string word(text);
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!word.empty() && is_space(word.front())) word.erase(word.begin());
  // One loop takes spaces and marks in any mix, so "send . !" becomes "send". The compared
  // characters are ASCII and never match a byte inside a multi-byte UTF-8 letter.
  while (!word.empty() && (is_space(word.back()) || word.back() == '.' || word.back() == '!')) {
    word.pop_back();
  }
  return word;
}

// A lone send command: into an empty field the word is meant as text, else it presses Enter.
void lone_send(const Delivery& d) {
  TextInjector* injector = d.injector();
  if (!injector || !d.current()) return;
  // Any answer other than Empty leads to Enter, so the word is typed only into a field reported as
  // empty.
  if (injector->focused_field_empty() != FieldState::Empty) {
    if (d.current()) (void)injector->press_enter();
    return;
  }
  // The processed text is empty at this point, so the word has to come from the raw text.
  std::string word = spoken_send_word(d.received);
  log_line("send command into empty field — inserted as text");
  if (!d.current()) return;
  Result<PasteOutcome> pasted = injector->paste_text(word, d.settings().give_back_clipboard);
  if (!pasted || !paste_landed(*pasted)) return;
  d.state().last_text.set(word);
  d.remember_paste(word);
}

std::optional<std::string> voice_edit(const Delivery& d, const std::string& source,
                                      const std::string& instruction) {
  // Starts as an error, so a request that ends in an exception leaves this text as the notice.
  Result<std::string> rewritten = err(std::string(kRewriteEmptyText));
  // A fault in the request is a failed rewrite for the user; the dictation still ends normally.
  run_guarded("voice edit", [&] { rewritten = d.host.rewrite(source, instruction, d.settings()); });
  if (!rewritten) return rewritten.error();
  std::string result = std::move(rewritten).value();
  if (result.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::string(kRewriteEmptyText);
  }
  // The rewrite can take long; if the dictation was cancelled meanwhile, the result is dropped
  // before it reaches the last text or the history.
  if (!d.current()) return std::nullopt;
  d.state().last_text.set(result);
  if (!d.settings().private_mode) {
    {
      auto store = d.host.store().lock();
      push_history_entry(*store, Entry{store->clock->unix_seconds(), result, 0, "dictation",
                                       t_format(kEditTitle, {instruction})});
    }
    d.history_changed();
  }
  // A failed paste is not reported; the result can still be found in last_text and, outside
  // private mode, in the history.
  if (d.current()) (void)paste_into_focus(d.host, result, d.settings().give_back_clipboard);
  return std::nullopt;
}

std::optional<std::string> save_note(const Delivery& d, const std::string& text) {
  if (!d.current()) return std::nullopt;
  // A failed copy does not stop the note from being saved; it only changes the notice.
  bool copied = static_cast<bool>(d.host.services().platform().clipboard->set_text(text));
  {
    auto store = d.host.store().lock();
    push_history_entry(*store,
                       Entry{store->clock->unix_seconds(), text, d.job.audio_seconds, "note", {}});
  }
  d.history_changed();
  return std::string(copied ? kNoteCopiedText : kNoteSavedText);
}

// The translation step of an ordinary dictation; a failure keeps the text and gives a notice.
void translate_if_asked(const Delivery& d, ModeOutcome& outcome) {
  // Either the one-time request or the permanent setting is enough.
  if (!d.state().translate_once && !d.settings().translate_always) return;
  if (!d.host.ai_available(d.settings(), DictationAiTask::Translation)) {
    outcome.notice = std::string(kTranslateNeedsAiText);
    return;
  }
  d.host.show_working(kTranslatingText);
  Result<std::string> translated =
      d.host.translate(d.settings(), outcome.text, d.settings().translate_to);
  if (translated) {
    outcome.text = std::move(translated).value();
  } else {
    // outcome.text is left as it was, so the untranslated text is still delivered; this notice
    // replaces one set by the dictation mode.
    outcome.notice = translated.error();
  }
}

std::optional<std::string> ordinary(const Delivery& d, const std::string& processed, bool send) {
  ModeOutcome outcome = d.host.apply_dictation_mode(processed, d.settings(), d.job.snippets,
                                                    d.state().prompt_once.load());
  translate_if_asked(d, outcome);
  // The mode and the translation may both have taken time, so this check comes before anything is
  // stored.
  if (!d.current()) return std::nullopt;
  // Stored before the paste, so the text is not lost when the paste fails.
  d.state().last_text.set(outcome.text);
  {
    auto store = d.host.store().lock();
    add_history_entry(*store, outcome.text, d.job.audio_seconds);
  }
  d.history_changed();
  if (!d.current()) return std::nullopt;
  Result<PasteOutcome> pasted =
      paste_into_focus(d.host, outcome.text, d.settings().give_back_clipboard, d.job.field_read);
  if (!pasted) {
    log_line("paste error: " + pasted.error());
    return std::string(kPasteFailedText);
  }
  if (send) {
    // Enter is about to follow the text, so it is forgotten as an editing target and a later
    // command cannot backspace in the field.
    d.state().last_paste.set(std::nullopt);
    // Leaves 180 ms between paste and Enter; the dictation may be cancelled in that time, hence
    // the new check below.
    d.host.services().clock().sleep_for(kEnterAfterSend);
    if (d.current() && d.injector()) (void)d.injector()->press_enter();
  } else if (paste_landed(*pasted)) {
    d.remember_paste(outcome.text);
  }
  emit(d.host.services(), Dictated{outcome.text});
  return outcome.notice;
}

}  // namespace

Result<PasteOutcome> paste_into_focus(DictationHost& host, std::string_view text, bool give_back,
                                      std::shared_ptr<const FieldRead> field_read) {
  TextInjector* injector = host.state().injector.get();
  // ordinary() logs this error and ends with kPasteFailedText.
  if (!injector) return err("no text injection on this desktop");
  return injector->paste_text(text, give_back, std::move(field_read));
}

std::optional<std::string> deliver_text(DictationHost& host, std::string_view text,
                                        const PipelineJob& job) {
  Delivery d{host, job, text};
  if (host.state().command_mode) {
    if (!d.current()) return std::nullopt;
    return run_command(d);
  }
  if (std::optional<std::string> reply = remember(d)) return reply;
  ProcessedText processed = process_dictation_text(text, job.settings, job.dictionary, d.spell());
  processed.text = format_for_program(d, std::move(processed.text));
  // Comes before the undo, send and note branches, so a matching edit command wins over them.
  if (edit_last_paste(d, processed.text)) return std::nullopt;
  if (processed.undo) {
    if (d.current() && d.injector()) (void)d.injector()->send_ctrl_combo('z');
    return std::nullopt;
  }
  if (processed.text.empty()) {
    // Nothing left and no send command means nothing usable was heard; with a send command, the
    // command was the whole utterance.
    if (!processed.send) return std::string(kNotHeardText);
    lone_send(d);
    return std::nullopt;
  }
  // Taking the source out makes it serve one utterance only. It is tested before the note flag, so
  // a voice edit wins.
  if (std::optional<std::string> source = host.state().voice_edit_source.exchange(std::nullopt)) {
    return voice_edit(d, *source, processed.text);
  }
  if (job.note) return save_note(d, processed.text);
  return ordinary(d, processed.text, processed.send);
}

}  // namespace morvane
