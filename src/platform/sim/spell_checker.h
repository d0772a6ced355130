// Simulated spell checkers: one word list per language tag. A word is correct when its
// language has a list that holds it exactly. Every question is recorded, so a test can tell
// whether a checker was asked at all.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/spell_checker.h"

namespace morvane::sim {

class SimSpellChecker : public SpellChecker {
 public:
  bool is_correct(std::string_view language, std::string_view word) override;

  // Makes the language available (also with an empty list) and adds the words.
  void add_words(std::string_view language, const std::vector<std::string>& words);
  std::vector<std::pair<std::string, std::string>> queries() const;  // (language, word)
  void clear_queries();

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> words_;
  std::vector<std::pair<std::string, std::string>> queries_;
};

}  // namespace morvane::sim
