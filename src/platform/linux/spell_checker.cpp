/*
 * Checks the spelling of a word against the hunspell dictionary for a language tag. is_correct()
 * turns away empty and malformed words before it takes the lock, then has dictionary() find or
 * load the dictionary. The outcome, a failure included, is kept in loaded_ for the life of the
 * checker.
 */
#include "platform/linux/spell_checker.h"

#include <hunspell.hxx>

#include "util/unicode.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

// "ru-RU" -> "ru_RU"; "" for a tag that could name something outside the folders.
std::string dictionary_name(std::string_view tag) {
  // Case is preserved, so "ru-ru" gives "ru_ru", a different file name from "ru_RU".
  if (tag.empty() || tag.size() > 32) return "";
  std::string name;
  for (char c : tag) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == '-' || c == '_') {
      name += '_';
    } else if (alnum) {
      name += c;
    } else {
      return "";
    }
  }
  return name;
}

}  // namespace

HunspellSpellChecker::HunspellSpellChecker(std::vector<fs::path> dictionary_folders)
    : folders_(std::move(dictionary_folders)) {}

HunspellSpellChecker::~HunspellSpellChecker() = default;

// The caller must hold mu_, which guards loaded_. The map keeps ownership of the returned
// dictionary.
Hunspell* HunspellSpellChecker::dictionary(std::string_view language) {
  auto it = loaded_.find(language);
  if (it != loaded_.end()) return it->second.get();
  std::unique_ptr<Hunspell> dict;
  if (std::string name = dictionary_name(language); !name.empty()) {
    for (const fs::path& folder : folders_) {
      fs::path aff = folder / (name + ".aff");
      fs::path dic = folder / (name + ".dic");
      std::error_code ec;
      // Both files must be in the same folder; a lone one sends the search on to the next.
      if (!fs::is_regular_file(aff, ec) || !fs::is_regular_file(dic, ec)) continue;
      dict = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
      // Words arrive as UTF-8; a dictionary in another encoding would misread them.
      if (dict->get_dict_encoding() != "UTF-8") dict.reset();
      break;
    }
  }
  // A null result is stored too, so a missing dictionary costs one search, and one installed later
  // is not noticed by this object.
  return loaded_.emplace(std::string(language), std::move(dict)).first->second.get();
}

bool HunspellSpellChecker::is_correct(std::string_view language, std::string_view word) {
  if (word.empty() || !is_valid_utf8(word)) return false;
  std::lock_guard lock(mu_);
  Hunspell* dict = dictionary(language);
  return dict && dict->spell(std::string(word));
}

}  // namespace morvane::linux_os
