// Sound-alike matching: names written as the recogniser heard them ("фигма", "чат джи пи ти",
// "клод") are found by their sound and replaced by the written form of a dictionary entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spell_checker.h"
#include "text/dictionary.h"

namespace morvane {

// Folds one token, Cyrillic or Latin, into a Latin sound form: Cyrillic letters are
// transliterated, Latin spellings folded ("ph" → "f", "c" → "k", …), accents dropped, "e" read
// as "i" and "o" as "a", doubled letters merged and a final voiced consonant devoiced.
std::string transliterate_to_latin(std::string_view token);

// The tokens of the text (split at white space and "-"), folded and joined without separator.
std::string transliterate_words(std::string_view text);

// The sound key of a word or phrase: `transliterate_words` with every run of one character
// merged into one. "Claude" and "клод" both give "klat".
std::string phonetic_key(std::string_view text);

// Levenshtein distance counted in characters.
size_t edit_distance(std::string_view a, std::string_view b);

// A span of words that sounds like an entry, with the entry's written form.
struct SmartCandidate {
  std::string canonical;
  size_t first_word = 0;
  size_t last_word = 0;  // inclusive
  double score = 0;      // edit distance per key character; lower is better
};

// Stable: lower score first, then the candidate covering more words, then creation order.
void sort_dictionary_candidates(std::vector<SmartCandidate>& candidates);

// Replaces spans of one to seven words whose sound key is close to a key of an entry by the
// entry's canonical form. Ordinary words (asked through `spell`), spans that already read as the
// canonical form and spans across punctuation are left alone; overlapping candidates give way to
// the better one. The entries are only read.
std::string apply_smart_dictionary(std::string_view text, const std::vector<MatchEntry>& entries,
                                   SpellChecker& spell);

}  // namespace morvane
