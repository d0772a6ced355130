// The personal dictionary and the built-in glossary: exact replacement rules of the user, then a
// sound-alike pass over the rules' targets and the glossary names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/spell_checker.h"
#include "store/records.h"
#include "store/settings.h"

namespace morvane {

// A heard form (`variant`) and how it is written (`canonical`).
struct DictionaryEntry {
  std::string variant;
  std::string canonical;

  bool operator==(const DictionaryEntry&) const = default;
};

// An entry prepared for the sound-alike pass.
struct MatchEntry {
  std::string canonical;          // trimmed; replaces a match as it stands
  std::vector<std::string> keys;  // sound keys longer than 2 characters, sorted, unique
  size_t max_words = 1;           // space-separated pieces of the canonical or the variant
  bool strict = false;            // glossary entries: fewer edits, no runs of ordinary words
};

// The sound keys of the texts, each kept only when longer than 2 characters, sorted by bytes
// and without duplicates.
std::vector<std::string> phonetic_keys_of_variants(const std::vector<std::string_view>& texts);

// nullopt when the canonical is blank or no key is long enough.
std::optional<MatchEntry> prepare_dictionary_entry(const DictionaryEntry& entry);

// The prepared entries in input order, leaving out those that give none.
std::vector<MatchEntry> prepare_dictionary_entries(const std::vector<DictionaryEntry>& entries);

// Glossary lines: "#" comments, lines without "|" ignored, otherwise "Canonical | variant, …",
// one entry per non-blank variant, both sides trimmed.
std::vector<DictionaryEntry> parse_glossary(std::string_view text);

// The built-in glossary, parsed on the first call and shared for the life of the program.
const std::vector<DictionaryEntry>& load_builtin_dictionary();

// The glossary entries whose lower-cased canonical is not among the personal targets.
std::vector<DictionaryEntry> builtin_entries_without_personal(
    const std::vector<DictionaryEntry>& glossary,
    const std::unordered_set<std::string>& personal_targets);

// Applies the personal rules as exact whole-word, case-insensitive replacements in list order,
// then, with `smart_dictionary` on, the sound-alike pass over the rules and, with
// `builtin_glossary` on, the glossary names the rules do not already cover. Always returns a
// whole text.
std::string apply_dictionary(std::string_view text, const std::vector<Replacement>& rules,
                             const Settings& settings, SpellChecker& spell);

}  // namespace morvane
