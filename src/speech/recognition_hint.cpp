/*
 * Builds the hint sentence from two word sources. build_hint_sentence gathers the dictionary
 * targets, if the setting allows them, and then the vocabulary words, drops repeats, and puts the
 * joined list into a sentence template chosen by language. Dictionary words come first, so they
 * win when the word limit is reached.
 */
#include "speech/recognition_hint.h"

#include <set>

#include "util/unicode.h"

namespace morvane {

namespace {

struct HintTemplate {
  std::string_view language;
  std::string_view sentence;  // "{}" stands for the word list
  std::string_view last_joiner;
};

constexpr HintTemplate kTemplates[] = {
    {"ru", "Привет! Сегодня говорим про {}.", " и "},
    {"uk", "Привіт! Сьогодні говоримо про {}.", " і "},
    {"de", "Hallo! Heute sprechen wir über {}.", " und "},
    {"es", "¡Hola! Hoy hablamos de {}.", " y "},
    {"fr", "Bonjour ! Aujourd\u2019hui, on parle de {}.", " et "},
    {"pt", "Olá! Hoje falamos sobre {}.", " e "},
    {"ja", "こんにちは。今日は{}について話します。", "、"},
    {"zh", "你好！今天我们聊聊{}。", "、"},
};
// Kept outside the table because it is the fallback: "en", "auto" and unlisted codes all reach it
// by matching nothing.
constexpr HintTemplate kEnglish{"en", "Hi! Today we're talking about {}.", " and "};

const HintTemplate& template_for(std::string_view language) {
  for (const HintTemplate& t : kTemplates) {
    if (t.language == language) return t;
  }
  return kEnglish;
}

// Removes Unicode white space from both ends.
std::string_view trim_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!is_whitespace(next_char(text, next))) break;
    begin = next;
  }
  size_t end = text.size();
  // Walks back one UTF-8 character at a time: bytes of the form 10xxxxxx are continuations, so
  // start moves left to the lead byte before decoding. A three-byte ideographic space at the end
  // is thus removed whole.
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    if (!is_whitespace(next_char(text, pos))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// The pieces of `vocabulary` between commas and line feeds, trimmed, empty ones skipped.
std::vector<std::string> vocabulary_words(std::string_view vocabulary) {
  std::vector<std::string> words;
  size_t start = 0;
  // The last piece has no separator after it, so end becomes the size and start then passes it,
  // ending the loop. "a,,b" gives "a" and "b".
  while (start <= vocabulary.size()) {
    size_t end = vocabulary.find_first_of(",\n", start);
    if (end == std::string_view::npos) end = vocabulary.size();
    std::string_view piece = trim_space(vocabulary.substr(start, end - start));
    if (!piece.empty()) words.emplace_back(piece);
    start = end + 1;
  }
  return words;
}

}  // namespace

std::vector<std::string> dictionary_hint_words(const std::vector<Replacement>& dictionary) {
  std::vector<std::string> words;
  for (const Replacement& entry : dictionary) {
    std::string_view target = trim_space(entry.to);
    if (target.empty() || count_scalars(target) >= kHintMaxTargetChars) continue;
    words.emplace_back(target);
  }
  return words;
}

std::string build_hint_sentence(const Settings& settings,
                                const std::vector<Replacement>& dictionary,
                                std::string_view language) {
  std::vector<std::string> candidates;
  if (settings.dictionary_hint) candidates = dictionary_hint_words(dictionary);
  for (std::string& word : vocabulary_words(settings.vocabulary)) {
    candidates.push_back(std::move(word));
  }

  std::vector<std::string> kept;
  std::set<std::string> seen;  // lower-case forms of the kept words
  for (std::string& word : candidates) {
    if (kept.size() == kHintMaxWords) break;
    // Repeats are found without regard to case, and the first spelling stays: "Qt" followed by
    // "QT" keeps "Qt".
    if (seen.insert(to_lower(word)).second) kept.push_back(std::move(word));
  }
  if (kept.empty()) return {};

  const HintTemplate& hint = template_for(language);
  std::string list = kept.front();
  // Only the last word gets the template's joiner: in English, three words give "a, b and c", two
  // give "a and b", and one stands alone.
  for (size_t i = 1; i < kept.size(); ++i) {
    list += i + 1 == kept.size() ? hint.last_joiner : std::string_view(", ");
    list += kept[i];
  }
  std::string sentence(hint.sentence);
  // Every template holds "{}", so find succeeds. A single replacement is made, so braces inside
  // the user's words stay as they are.
  sentence.replace(sentence.find("{}"), 2, list);
  return sentence;
}

}  // namespace morvane
