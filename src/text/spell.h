// The common-word test: whether a single word is an ordinary, correctly spelled Russian or
// English word. The remember command uses it to refuse rules that would rewrite everyday words.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/spell_checker.h"

namespace morvane {

// The word is trimmed and lower-cased; under 3 characters or any character that is not a letter
// answers no; otherwise yes when the "ru-RU" or the "en-US" checker accepts it. Answers are
// cached per word for the whole process; a cache holding more than kKnownWordCacheLimit entries
// is emptied before the next answer is stored. Safe from any thread.
bool is_known_word(SpellChecker& checker, std::string_view word);

inline constexpr size_t kKnownWordCacheLimit = 20'000;

// Test hook: forgets every cached answer.
void clear_known_word_cache();

}  // namespace morvane
