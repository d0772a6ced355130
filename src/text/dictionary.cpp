/*
 * Exact rules rewrite the text first, and the rewritten text then feeds an optional sound-alike
 * pass. Both sources of that pass take the same path: pairs of heard and written form become
 * MatchEntry values with sound keys, which go to apply_smart_dictionary in one list. The personal
 * rules thus serve twice, once literally and once by sound, and their targets also decide which
 * glossary names are left out. The parsed glossary is the one piece of state kept between calls.
 */
#include "text/dictionary.h"

#include <algorithm>

#include "text/chars.h"
#include "text/glossary.h"
#include "text/patterns.h"
#include "text/sound_alike.h"
#include "util/lines.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// Pieces separated by single U+0020 spaces; a doubled space adds an empty piece.
size_t space_pieces(std::string_view text) {
  // "a b" has one space and gives 2; an empty text gives 1, so max_words cannot drop to 0.
  return static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
}

// One personal rule as an exact, whole-word, case-insensitive replacement. A rule that is blank,
// does not compile or makes the engine give up leaves the text as it was.
std::string apply_exact_rule(const std::string& text, const Replacement& rule) {
  std::string_view from = trim_white(rule.from);
  if (from.empty()) return text;
  // Lookarounds test only the neighbouring characters, so a rule that ends in punctuation still
  // matches: "C++" is found in "C++ code", where a \b after the last plus would fail.
  auto pattern =
      compile_text_regex(R"((?<![\p{L}\p{N}]))" + escape_pattern(from) + R"((?![\p{L}\p{N}]))");
  if (!pattern) return text;
  return pattern->replace_all_literal(text, rule.to);
}

}  // namespace

std::vector<std::string> phonetic_keys_of_variants(const std::vector<std::string_view>& texts) {
  std::vector<std::string> keys;
  for (std::string_view text : texts) {
    std::string key = phonetic_key(text);
    // Counts characters, not bytes: a key of two Cyrillic letters takes 4 bytes and would pass a
    // check on size().
    if (count_scalars(key) > 2) keys.push_back(std::move(key));
  }
  // std::unique drops only adjacent duplicates, so the sort has to come first.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::optional<MatchEntry> prepare_dictionary_entry(const DictionaryEntry& entry) {
  std::string_view canonical = trim_white(entry.canonical);
  if (canonical.empty()) return std::nullopt;
  std::vector<std::string> keys = phonetic_keys_of_variants({canonical, entry.variant});
  if (keys.empty()) return std::nullopt;
  // The larger count wins: a canonical of three words with a variant of two gives 3. Entries start
  // as not strict; apply_dictionary switches that on for the glossary.
  return MatchEntry{std::string(canonical), std::move(keys),
                    std::max(space_pieces(canonical), space_pieces(entry.variant)), false};
}

std::vector<MatchEntry> prepare_dictionary_entries(const std::vector<DictionaryEntry>& entries) {
  std::vector<MatchEntry> prepared;
  for (const auto& entry : entries) {
    if (auto match = prepare_dictionary_entry(entry)) prepared.push_back(std::move(*match));
  }
  return prepared;
}

std::vector<DictionaryEntry> parse_glossary(std::string_view text) {
  std::vector<DictionaryEntry> entries;
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with('#')) continue;
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) continue;
    std::string canonical(trim_white(line.substr(0, bar)));
    if (canonical.empty()) continue;
    std::string_view variants = line.substr(bar + 1);
    size_t pos = 0;
    // For "a, b" the first pass ends at the comma and sets pos to 2; the second finds no comma,
    // takes "b" and sets pos to 5, past the size of 4, which ends the loop.
    while (pos <= variants.size()) {
      size_t comma = variants.find(',', pos);
      if (comma == std::string_view::npos) comma = variants.size();
      std::string_view variant = trim_white(variants.substr(pos, comma - pos));
      if (!variant.empty()) entries.push_back({std::string(variant), canonical});
      pos = comma + 1;
    }
  }
  return entries;
}

const std::vector<DictionaryEntry>& load_builtin_dictionary() {
  static const std::vector<DictionaryEntry> glossary = parse_glossary(kBuiltinGlossary);
  return glossary;
}

std::vector<DictionaryEntry> builtin_entries_without_personal(
    const std::vector<DictionaryEntry>& glossary,
    const std::unordered_set<std::string>& personal_targets) {
  std::vector<DictionaryEntry> kept;
  for (const auto& entry : glossary) {
    // Only the glossary side is lowered here, so the caller must pass targets already in lower
    // case. One hit drops all variants of that canonical.
    if (!personal_targets.contains(to_lower(entry.canonical))) kept.push_back(entry);
  }
  return kept;
}

std::string apply_dictionary(std::string_view text, const std::vector<Replacement>& rules,
                             const Settings& settings, SpellChecker& spell) {
  std::string result(text);
  // Each rule sees the output of the one before: with "a" to "b" followed by "b" to "c", an "a"
  // ends up as "c". Reordering the rules can change the result.
  for (const auto& rule : rules) result = apply_exact_rule(result, rule);
  if (!settings.smart_dictionary) return result;

  std::vector<DictionaryEntry> personal;
  for (const auto& rule : rules) personal.push_back({rule.from, rule.to});
  std::vector<MatchEntry> entries = prepare_dictionary_entries(personal);
  if (settings.builtin_glossary) {
    std::unordered_set<std::string> targets;
    for (const auto& rule : rules) targets.insert(to_lower(rule.to));
    auto glossary = builtin_entries_without_personal(load_builtin_dictionary(), targets);
    for (auto& entry : prepare_dictionary_entries(glossary)) {
      entry.strict = true;
      entries.push_back(std::move(entry));
    }
  }
  return apply_smart_dictionary(result, entries, spell);
}

}  // namespace morvane
