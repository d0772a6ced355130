/*
 * Decides whether a word is ordinary Russian or English, and puts a mutex-guarded cache in front
 * of a slower checker.
 */
#include "text/spell.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "text/chars.h"
#include "util/unicode.h"

namespace morvane {

namespace {

bool only_letters(std::string_view word) {
  size_t pos = 0;
  while (pos < word.size()) {
    if (!is_letter(next_char(word, pos))) return false;
  }
  return true;
}

}  // namespace

bool is_known_word(SpellChecker& checker, std::string_view word) {
  std::string lower = to_lower(trim_white(word));
  if (count_scalars(lower) < 3 || !only_letters(lower)) return false;
  return checker.is_correct("ru-RU", lower) || checker.is_correct("en-US", lower);
}

bool CachedSpellChecker::is_correct(std::string_view language, std::string_view word) {
  // The line feed keeps the language and the word apart, so different pairs do not run together
  // into one key.
  std::string key = std::string(language) + '\n' + std::string(word);
  {
    std::lock_guard lock(mu_);
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
  }
  // The checker may be slow; the cache lock is not held while it runs.
  bool correct = checker_.is_correct(language, word);
  // Two threads may miss the same word and both ask the checker; emplace then keeps the answer
  // stored first.
  std::lock_guard lock(mu_);
  if (answers_.size() > kKnownWordCacheLimit) answers_.clear();
  answers_.emplace(std::move(key), correct);
  return correct;
}

}  // namespace morvane
