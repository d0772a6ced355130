/*
 * An utterance is parsed into an EditCommand, which is then applied to the text pasted before it.
 * Parsing tries the delete phrases on a lower-cased copy and then the replace phrase on the
 * original, so that the replacement keeps its case. Replace looks for the literal text first and
 * falls back to the sound-alike pass only when that finds nothing. Throughout, an empty string is
 * a real result, meaning that everything was deleted, while nullopt means that no edit was made.
 */
#include "text/edit_commands.h"

#include "text/chars.h"
#include "text/dictionary.h"
#include "text/lower_copy.h"
#include "text/patterns.h"
#include "text/sound_alike.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// Anchored at both ends, so the phrase must be the whole utterance; with more words after it, it
// stays dictation. The verb and the ending are separate groups, so a verb of one language also
// goes with an ending of the other.
Regex build_delete_sentence_regex() {
  return must_compile_text_regex(
      "^(удали|сотри|убери|delete|remove)( последн(ее|юю) (предложение|фразу)| the last "
      "sentence| last sentence)$");
}

Regex build_delete_word_regex() {
  return must_compile_text_regex(
      "^(удали|сотри|убери|delete|remove)( последнее слово| the last word| last word)$");
}

// Here each language has its own alternative with its own anchors, because "|" binds more loosely
// than "^" and "$". "clear" is accepted in this pattern alone.
Regex build_delete_all_regex() {
  return must_compile_text_regex(
      "^(удали|сотри|убери) (всё|все|это)$|^(delete|remove|clear) (all|that|it)$");
}

// Group 2 is lazy and stops at the first joining word: "замени а на б на в" gives "а" and "б на
// в". parse_edit_command reads groups 2 and 4 by number, so adding a group before them would break
// it.
Regex build_replace_command_regex() {
  return must_compile_text_regex(
      R"(^(замени|поменяй|исправь|replace|change)\s+(.+?)\s+(на|with|to)\s+(.+)$)");
}

// The last sentence-end mark of a text; no letters, so compiled as it stands.
Regex build_last_sentence_end_regex() {
  return must_compile("[.!?…](?=[^.!?…]*$)");
}

const FixedRegex delete_sentence_regex(build_delete_sentence_regex);
const FixedRegex delete_word_regex(build_delete_word_regex);
const FixedRegex delete_all_regex(build_delete_all_regex);
const FixedRegex replace_command_regex(build_replace_command_regex);
const FixedRegex last_sentence_end_regex(build_last_sentence_end_regex);

// The closing marks go first, or the last sentence's own mark would be found. "One. Two." becomes
// "One. Two", whose last mark follows "One", leaving "One."; a single sentence leaves the empty
// text.
std::string delete_last_sentence(std::string_view previous) {
  std::string_view t = trim_sentence_end(trim_white(previous));
  auto mark = last_sentence_end_regex->find(t);
  if (!mark) return "";
  return std::string(trim_white(t.substr(0, mark->end())));
}

// "Hello, big world!" first loses "!", then "world" back to the space, and gives "Hello, big".
// Only white space ends the word, so a hyphenated word goes as a whole. A single word or a text of
// punctuation alone gives the empty text.
std::string delete_last_word(std::string_view previous) {
  std::string_view t = trim_white(previous);
  size_t end = t.size();
  size_t start = 0;
  // Over the punctuation and spaces after the last word.
  while (end > 0 && !is_alphanumeric(char_before(t, end, start))) end = start;
  // Over the word itself, up to the white space before it.
  while (end > 0 && !is_whitespace(char_before(t, end, start))) end = start;
  if (end == 0) return "";
  return std::string(trim_white(t.substr(0, start)));
}

// The last occurrence of `from`, compared in lower case. The position found in the lower-cased
// copy is mapped back character by character, since lower-casing can change the byte length of
// single characters even when the total length stays the same.
std::optional<std::string> replace_last_exact(std::string_view previous, std::string_view from,
                                              std::string_view to) {
  LowerCopy lower = lower_copy(previous);
  // A copy of another total length ends the exact search here, and edit_previous_text goes on to
  // the search by sound.
  if (lower.text.size() != previous.size()) return std::nullopt;
  std::string needle = to_lower(from);
  size_t found = lower.text.rfind(needle);
  if (found == std::string::npos) return std::nullopt;
  size_t begin = lower.original_offset(found);
  // One past the match; this may be the very end of the copy, for which the map holds an extra
  // entry.
  size_t end = lower.original_offset(found + needle.size());
  std::string result(previous.substr(0, begin));
  result += to;
  result += previous.substr(end);
  return result;
}

// Every span of the text that sounds like `from` becomes `to`, through a one-entry sound-alike
// pass whose written form is a marker character that dictated text never holds.
std::optional<std::string> replace_by_sound(std::string_view previous, const std::string& from,
                                            std::string_view to, SpellChecker& spell) {
  constexpr char kMarker = '\x01';
  auto entries = prepare_dictionary_entries({DictionaryEntry{from, std::string(1, kMarker)}});
  std::string marked = apply_smart_dictionary(previous, entries, spell);
  // Without this check an unchanged text would pass for a successful replacement.
  if (marked.find(kMarker) == std::string::npos) return std::nullopt;
  std::string result;
  // Going byte by byte is enough: the marker is a single ASCII byte, and no byte of a longer UTF-8
  // sequence can equal it.
  for (char c : marked) {
    if (c == kMarker) {
      result += to;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

std::string_view trim_space_and_punct(std::string_view text) {
  return trim_chars_if(text, [](char32_t c) {
    return c == U' ' || c == U'.' || c == U'!' || c == U'?' || c == U',';
  });
}

std::string_view trim_space_and_end_punct(std::string_view text) {
  return trim_chars_if(text,
                       [](char32_t c) { return c == U' ' || c == U'.' || c == U'!' || c == U'?'; });
}

std::string_view trim_sentence_end(std::string_view text) {
  return trim_chars_if(text,
                       [](char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'…'; });
}

std::optional<EditCommand> parse_edit_command(std::string_view utterance) {
  const std::string lowered = to_lower(utterance);
  // A view into `lowered`, which therefore has to stay alive while the delete patterns are tested.
  const std::string_view probe = trim_space_and_punct(lowered);
  if (delete_sentence_regex->is_match(probe)) {
    return EditCommand{EditCommand::Kind::DeleteLastSentence};
  }
  if (delete_word_regex->is_match(probe)) return EditCommand{EditCommand::Kind::DeleteLastWord};
  if (delete_all_regex->is_match(probe)) return EditCommand{EditCommand::Kind::DeleteAll};

  // The original utterance is used here, so "Replace foo with Bar." gives "foo" and "Bar", the
  // capital kept and the final dot gone.
  const std::string_view spoken = trim_space_and_end_punct(utterance);
  auto match = replace_command_regex->find(spoken);
  if (!match) return std::nullopt;
  std::string_view from = match->group(spoken, 2);
  std::string_view to = match->group(spoken, 4);
  if (from.empty() || to.empty()) return std::nullopt;
  return EditCommand{EditCommand::Kind::Replace, std::string(from), std::string(to)};
}

std::optional<std::string> edit_previous_text(const EditCommand& command, std::string_view previous,
                                              SpellChecker& spell) {
  switch (command.kind) {
    case EditCommand::Kind::DeleteLastSentence:
      return delete_last_sentence(previous);
    case EditCommand::Kind::DeleteLastWord:
      return delete_last_word(previous);
    case EditCommand::Kind::DeleteAll:
      return std::string();
    case EditCommand::Kind::Replace:
      // An empty needle would be found by rfind at the end of the text, and the replacement would
      // be appended there.
      if (command.from.empty()) return std::nullopt;
      // The test is on the optional, not on its content, so a replacement that leaves an empty
      // text still counts as found.
      if (auto exact = replace_last_exact(previous, command.from, command.to)) return exact;
      return replace_by_sound(previous, command.from, command.to, spell);
  }
  return std::nullopt;
}

}  // namespace morvane
