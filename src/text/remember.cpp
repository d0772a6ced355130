/*
 * Turns a recognised utterance into a change of the dictionary. Parsing touches no stored data:
 * regular expressions split the text, and whatever is too long or reads like a sentence yields no
 * command. Applying works on the DataStore, where settings.remember_last links the two commands:
 * remember puts the lower-cased phrase there, and forget takes it out and erases the rule it
 * names. Once a rule has changed, both files are written before the reply is built, and the
 * returned string carries refusals and failed writes as well as success.
 */
#include "text/remember.h"

#include <algorithm>

#include "text/chars.h"
#include "text/spell.h"
#include "util/i18n.h"
#include "util/regex.h"
#include "util/unicode.h"

namespace morvane {

namespace {

const FixedRegex kForget([] {
  return must_compile(
      R"((?i)^(забудь|удали|отмени)\s+(последнее|это|прошлое)\s+правило[.!]?$|^forget (the )?last rule[.!]?$)");
});
// The first group is lazy, so the earliest separator splits the command. A plain hyphen separates
// only with white space on both sides, which keeps hyphenated words whole: "запомни кофе брейк —
// кофе-брейк" gives "кофе брейк" and "кофе-брейк".
const FixedRegex kRememberRu([] {
  return must_compile(
      R"((?i)^(?:запомни|запомнить|добавь в словарь|запиши в словарь)[\s,:—–-]+(.+?)[\s,]*(?:—|–|=|\s-\s|\sэто\s|\sзначит\s|\sпиши\s|\sпишется\s|\sправильно\s)\s*(.+?)[.!]?$)");
});
const FixedRegex kRememberEn([] {
  return must_compile(
      R"((?i)^remember[\s,:—–-]+(.+?)[\s,]*(?:—|–|=|\s-\s|\sis\s|\smeans\s|\sas\s)\s*(.+?)[.!]?$)");
});
const FixedRegex kMeaningPrefix([] { return must_compile(R"((?i)^(это|значит|is|means)\s+)"); });

// The word limits are tested while parsing, where exceeding them means the text is no command. The
// character limits are tested while applying, where exceeding them brings a refusal as the reply.
constexpr size_t kMaxPhraseWords = 3, kMaxReplacementWords = 4;
constexpr size_t kMinChars = 2, kMaxPhraseChars = 40, kMaxReplacementChars = 60;

bool is_trimmed_char(char32_t c) {
  switch (c) {
    case U'\u00AB':
    case U'\u00BB':
    case U'"':
    case U'\'':
    case U'\u201C':
    case U'\u201D':
    case U'\u201E':
    case U' ':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'!':
    case U'?':
      return true;
    default:
      return false;
  }
}

std::string reply_nothing_to_forget() {
  return t("Нечего забывать");
}

// Writes the dictionary and the settings (which hold the last remembered phrase). On a failure
// the change stays in memory for this run and the reply is the failure, so the user is not told
// a rule was kept when it will be gone after a restart.
Status save_rule_files(DataStore& store) {
  // Both writes are attempted before either result is looked at, so a failed dictionary write does
  // not keep the settings from being saved. If both fail, the dictionary's error is returned.
  Status dictionary = save_dictionary_file(store);
  Status settings = save_settings_file(store);
  return dictionary ? settings : dictionary;
}

std::string apply_forget(DataStore& store) {
  // Taking the phrase out leaves an empty string behind, so a second forget in a row finds nothing
  // to remove.
  std::string last = std::exchange(store.settings.remember_last, std::string());
  if (last.empty()) return reply_nothing_to_forget();
  std::string wanted = to_lower(last);
  auto it = std::find_if(store.dictionary.begin(), store.dictionary.end(),
                         [&](const Replacement& r) { return to_lower(r.from) == wanted; });
  if (it == store.dictionary.end()) return reply_nothing_to_forget();
  // The rule is moved out before the erase, which invalidates the iterator, because the reply
  // still needs both of its texts.
  Replacement removed = std::move(*it);
  store.dictionary.erase(it);
  if (Status saved = save_rule_files(store); !saved) return saved.error();
  return t_format("Забыл правило: {} → {}", {removed.from, removed.to});
}

std::string apply_remember(const std::string& phrase, const std::string& replacement,
                           DataStore& store, SpellChecker& spell) {
  size_t phrase_chars = count_scalars(phrase), replacement_chars = count_scalars(replacement);
  std::string lower = to_lower(phrase);
  // The last test refuses a rule whose two sides differ only in letter case, such as "json" and
  // "JSON".
  if (phrase_chars < kMinChars || phrase_chars > kMaxPhraseChars || replacement_chars < kMinChars ||
      replacement_chars > kMaxReplacementChars || lower == to_lower(replacement)) {
    return reply_common_word(phrase);
  }
  // A rule for one everyday word would rewrite ordinary text; phrases are never tested.
  if (phrase.find(' ') == std::string::npos && is_known_word(spell, phrase)) {
    return reply_common_word(phrase);
  }
  auto it = std::find_if(store.dictionary.begin(), store.dictionary.end(),
                         [&](const Replacement& r) { return to_lower(r.from) == lower; });
  // An existing rule is changed in place, so it keeps its position and its spelling of `from`, and
  // no second rule for the same phrase appears.
  if (it != store.dictionary.end()) {
    it->to = replacement;
  } else {
    store.dictionary.push_back(Replacement{lower, replacement});
  }
  // This is set for a changed rule too. A following forget then erases that rule altogether and
  // does not bring back its earlier replacement.
  store.settings.remember_last = lower;
  if (Status saved = save_rule_files(store); !saved) return saved.error();
  return t_format("Запомнил: {} → {}", {lower, replacement});
}

}  // namespace

std::string trim_quotes_and_punct(std::string_view text) {
  return std::string(trim_chars_if(text, is_trimmed_char));
}

bool contains_comma(std::string_view text) {
  return text.find(',') != std::string_view::npos;
}

std::string reply_common_word(std::string_view phrase) {
  return t_format("«{}» — обычное слово, такое правило испортит текст", {std::string(phrase)});
}

std::optional<RememberCommand> parse_remember_command(std::string_view raw) {
  std::string_view text = trim_white(raw);
  if (kForget->is_match(text)) return RememberCommand{RememberCommand::Kind::forget, {}, {}};
  std::optional<RegexMatch> m = kRememberRu->find(text);
  if (!m) m = kRememberEn->find(text);
  if (!m) return std::nullopt;

  std::string phrase = trim_quotes_and_punct(m->group(text, 1));
  std::string_view replacement_raw = m->group(text, 2);
  // The separator may be followed by a linking word that is not part of the replacement: "запомни
  // апи — это API" captures "это API", and only "API" is kept.
  if (auto prefix = kMeaningPrefix->find(replacement_raw)) {
    replacement_raw.remove_prefix(prefix->end());
  }
  std::string replacement = trim_quotes_and_punct(replacement_raw);

  std::string lower = to_lower(phrase);
  // A polite request is dictation, not a rule: "запомни, пожалуйста, что это важно" would
  // otherwise split at "это" into "пожалуйста, что" and "важно".
  if (lower.starts_with("пожалуйста") || lower.starts_with("please")) return std::nullopt;
  if (phrase.empty() || replacement.empty()) return std::nullopt;
  if (count_words(phrase) > kMaxPhraseWords) return std::nullopt;
  if (count_words(replacement) > kMaxReplacementWords || contains_comma(replacement)) {
    return std::nullopt;
  }
  return RememberCommand{RememberCommand::Kind::remember, std::move(phrase),
                         std::move(replacement)};
}

std::string apply_remember_command(const RememberCommand& command, DataStore& store,
                                   SpellChecker& spell) {
  if (command.kind == RememberCommand::Kind::forget) return apply_forget(store);
  return apply_remember(command.phrase, command.replacement, store, spell);
}

}  // namespace morvane
