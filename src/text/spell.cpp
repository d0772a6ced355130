#include "text/spell.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "text/chars.h"
#include "util/unicode.h"

namespace morvane {

namespace {

struct KnownWordCache {
  std::mutex mu;
  std::unordered_map<std::string, bool> answers;
};

KnownWordCache& cache() {
  static KnownWordCache c;
  return c;
}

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
  KnownWordCache& c = cache();
  {
    std::lock_guard lock(c.mu);
    if (auto it = c.answers.find(lower); it != c.answers.end()) return it->second;
  }
  // The checkers may be slow; the cache lock is not held while they run.
  bool known = checker.is_correct("ru-RU", lower) || checker.is_correct("en-US", lower);
  std::lock_guard lock(c.mu);
  if (c.answers.size() > kKnownWordCacheLimit) c.answers.clear();
  c.answers.emplace(std::move(lower), known);
  return known;
}

void clear_known_word_cache() {
  std::lock_guard lock(cache().mu);
  cache().answers.clear();
}

}  // namespace morvane
