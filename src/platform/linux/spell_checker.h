// Spell checkers on Linux over hunspell and the system's dictionaries (Debian's hunspell-ru and
// hunspell-en-us): the tag "ru-RU" uses ru_RU.aff and ru_RU.dic. A dictionary is loaded on its
// first question and kept; hunspell is not thread-safe, so one lock guards all questions.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/spell_checker.h"

class Hunspell;

namespace morvane::linux_os {

class HunspellSpellChecker : public SpellChecker {
 public:
  // Folders searched in order for the dictionaries.
  explicit HunspellSpellChecker(std::vector<std::filesystem::path> dictionary_folders = {
                                    "/usr/share/hunspell", "/usr/share/myspell/dicts",
                                    "/usr/share/myspell"});
  ~HunspellSpellChecker() override;

  bool is_correct(std::string_view language, std::string_view word) override;

 private:
  Hunspell* dictionary(std::string_view language);  // nullptr when unavailable

  const std::vector<std::filesystem::path> folders_;
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<Hunspell>, std::less<>> loaded_;  // null: unavailable
};

}  // namespace morvane::linux_os
