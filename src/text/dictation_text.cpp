/*
 * Turns recognised speech into final text in a fixed sequence: dictionary, spoken commands,
 * removal of filler, punctuation, then the letter ё. Each step works on the result of the one
 * before, and most depend on a setting. The result carries the text and two flags, one for a send
 * command and one for an undo command.
 */
#include "text/dictation_text.h"

#include "text/chars.h"
#include "text/dictionary.h"
#include "text/patterns.h"
#include "text/punctuation.h"
#include "text/yo.h"
#include "util/unicode.h"

namespace morvane {

namespace {

Regex build_undo_command_regex() {
  // Anchored at both ends, so "undo that." is a command while "undo that change" remains dictated
  // text.
  return must_compile_text_regex(
      R"(^\s*(отмени(ть)?|отмена|undo( that)?|deshacer|deshaz( eso)?|rückgängig( machen)?|annuler|annule( ça)?|desfazer|desfaz|元に戻す|取り消し|撤销|撤回)[.!。！]*\s*$)");
}
Regex build_send_command_regex() {
  // Matches only at the end of the text. The lookbehind rejects a command inside a longer word, so
  // "resend" does not count as "send".
  return must_compile_text_regex(
      R"([\s,;:—–、-]*(?<![\p{L}])(отправь|отправить|отправляй|отсылай|send it|send|envíalo|enviar|envía|schick es ab|abschicken|absenden|senden|envoie(-le)?|envoyer|envia|manda|送信|送って|发送|发出去)[.!。！]*\s*$)");
}
Regex build_new_paragraph_regex() {
  // The separators on both sides belong to the match, so "one, new paragraph, two" leaves no stray
  // commas around the break.
  return must_compile_text_regex(
      R"([\s,.;:、。]*(новый абзац|new paragraph|nuevo párrafo|neuer absatz|nouveau paragraphe|novo parágrafo|新しい段落|新段落)[\s,.;:、。]*)");
}
Regex build_new_line_regex() {
  return must_compile_text_regex(
      R"([\s,.;:、。]*(новая строка|новую строку|с новой строки|new line|nueva línea|neue zeile|nouvelle ligne|nova linha|改行|换行|新しい行)[\s,.;:、。]*)");
}

const FixedRegex undo_command_regex(build_undo_command_regex);
const FixedRegex send_command_regex(build_send_command_regex);
const FixedRegex new_paragraph_regex(build_new_paragraph_regex);
const FixedRegex new_line_regex(build_new_line_regex);

// The filler words of the setting: split at commas, trimmed, empty pieces dropped, each escaped
// so that it matches literally.
std::vector<std::string> filler_word_patterns(std::string_view setting) {
  std::vector<std::string> words;
  size_t start = 0;
  // With <=, an empty setting gets one pass that adds nothing. After the last piece start is size
  // + 1, which ends the loop.
  while (start <= setting.size()) {
    size_t comma = setting.find(',', start);
    if (comma == std::string_view::npos) comma = setting.size();
    std::string_view piece = trim_white(setting.substr(start, comma - start));
    if (!piece.empty()) words.push_back(escape_pattern(piece));
    start = comma + 1;
  }
  return words;
}

}  // namespace

// These are regex pieces, unlike the escaped words of the setting, though both go through
// remove_listed_words. Repeat counts protect real words: "м{2,}" needs two letters and "а-а+" a
// hyphen, so a plain "а" matches neither.
const std::vector<std::string> kFillerSounds = {
    "э+-э+", "э+м+",  "э{2,}", "э",     "м{2,}", "а-а+",     "uh+m*",   "u+m+", "hmm+", "erm",
    "äh+m*", "öh+m*", "euh+",  "eh+m*", "ehm+",  "えー+と?", "あのー+", "嗯+",  "呃+",
};

ProcessedText process_dictation_text(std::string_view text, const Settings& settings,
                                     const std::vector<Replacement>& dictionary,
                                     SpellChecker& spell) {
  // Comes first, so the commands below are searched in the corrected text.
  std::string out = apply_dictionary(text, dictionary, settings, spell);
  // A search that gives up counts as no match.
  if (settings.cmd_undo && undo_command_regex->is_match(out)) return {"", false, true};

  bool send = false;
  if (settings.cmd_send) {
    if (std::optional<RegexMatch> m = send_command_regex->find(out)) {
      // Erases from the separators before the command to the end of the text: "привет, отправь."
      // becomes "привет".
      out.erase(m->begin());
      send = true;
    }
  }
  if (settings.cmd_new_line) {
    out = regex_replace_all(out, new_paragraph_regex.get(), "\n\n");
    out = regex_replace_all(out, new_line_regex.get(), "\n");
  }
  if (settings.remove_sounds) out = remove_listed_words(out, kFillerSounds);
  if (settings.remove_parasites) {
    out = remove_listed_words(out, filler_word_patterns(settings.parasite_words));
  }
  // Follows the removals so that it sees the text without the commands and filler words cut out
  // above.
  out = normalize_punctuation(out);
  if (settings.yo_restore) out = restore_yo(out);
  return {std::move(out), send, false};
}

}  // namespace morvane
