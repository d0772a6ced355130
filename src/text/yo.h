// Restoration of the letter ё: Russian words that the built-in list knows get their "ё" back,
// keeping the word's capitalisation.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace morvane {

// The built-in list: one word form a line (CR LF), each holding "ё", each a form whose spelling
// with "е" should always become this form (generated into the build by scripts/gen-yo-words).
extern const std::string_view kYoWordList;

// Key: a list word lower-cased with every "ё" replaced by "е"; value: the word lower-cased.
using YoDictionary = std::unordered_map<std::string, std::string>;

// Builds the dictionary from a list of lines (LF or CR LF); a later equal key replaces the
// earlier value.
YoDictionary load_yo_dictionary(std::string_view list = kYoWordList);

// Replaces every plain Cyrillic word (a hyphenated compound is one word) that the dictionary of
// the built-in list knows: an all-capital word of two or more letters by the upper-case form, a
// capitalised word by the capitalised form, any other by the lower-case form.
std::string restore_yo(std::string_view text);
std::string restore_yo(std::string_view text, const YoDictionary& dictionary);

// Builds the dictionary of the built-in list now unless that is done (it takes a noticeable
// moment): the program calls it on a thread of its own at start, so the first dictation does not
// wait. A restore_yo meanwhile waits for the build under way.
void prepare_yo_dictionary();
// Whether the dictionary of the built-in list is built.
bool yo_dictionary_ready();

}  // namespace morvane
