// Spell checkers of the system, one per language tag ("ru-RU", "en-US").
#pragma once

#include <string_view>

namespace morvane {

class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // False when no checker exists for the language or it rejects the word.
  virtual bool is_correct(std::string_view language, std::string_view word) = 0;
};

}  // namespace morvane
