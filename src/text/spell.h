// The common-word test: whether a single word is an ordinary, correctly spelled Russian or
// English word. The remember command uses it to refuse rules that would rewrite everyday words.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/spell_checker.h"

namespace morvane {

// The word is trimmed and lower-cased; under 3 characters or any character that is not a letter
// answers no; otherwise yes when the "ru-RU" or the "en-US" checker accepts it.
bool is_known_word(SpellChecker& checker, std::string_view word);

inline constexpr size_t kKnownWordCacheLimit = 20'000;

// A spell checker that remembers the answers of another for as long as it lives (the App keeps
// one over the desktop's checkers, which may be slow). A cache holding more than
// kKnownWordCacheLimit answers is emptied before the next answer is stored. Safe from any thread.
class CachedSpellChecker final : public SpellChecker {
 public:
  explicit CachedSpellChecker(SpellChecker& checker) : checker_(checker) {}
  bool is_correct(std::string_view language, std::string_view word) override;

 private:
  SpellChecker& checker_;
  std::mutex mu_;
  std::unordered_map<std::string, bool> answers_;  // "language\nword" -> answer
};

}  // namespace morvane
