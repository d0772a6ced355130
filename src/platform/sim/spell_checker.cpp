/*
 * Looks words up in per-language sets and logs each question.
 */
#include "platform/sim/spell_checker.h"

namespace morvane::sim {

bool SimSpellChecker::is_correct(std::string_view language, std::string_view word) {
  std::lock_guard lock(mu_);
  // Logged before the lookup, so a language without a list is recorded too.
  queries_.emplace_back(language, word);
  auto it = words_.find(language);
  return it != words_.end() && it->second.find(word) != it->second.end();
}

void SimSpellChecker::add_words(std::string_view language, const std::vector<std::string>& words) {
  std::lock_guard lock(mu_);
  // Creates the set even when words is empty, and later calls add to it rather than replace it.
  auto& list = words_[std::string(language)];
  list.insert(words.begin(), words.end());
}

std::vector<std::pair<std::string, std::string>> SimSpellChecker::queries() const {
  std::lock_guard lock(mu_);
  return queries_;
}

void SimSpellChecker::clear_queries() {
  std::lock_guard lock(mu_);
  queries_.clear();
}

}  // namespace morvane::sim
