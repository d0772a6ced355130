// Restoration of the letter ё: Russian words that the built-in list knows get their "ё" back,
// keeping the word's capitalisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The built-in list: one word form a line (CR LF), each holding "ё", each a form whose spelling
// with "е" should always become this form (generated into the build by scripts/gen-yo-words).
extern const std::string_view kYoWordList;

// Key: a list word lower-cased with every "ё" replaced by "е"; value: the word lower-cased.
// The built-in list has over 100,000 words and lives for the whole run, so the pairs are kept
// back to back in one buffer with an open-addressing index of offsets into it (about a third of
// the memory of a hash map of strings, and no allocation per word).
class YoDictionary {
 public:
  // Adds a pair, or replaces the value of a key already there.
  void insert_or_assign(std::string_view key, std::string_view value);
  // The value for a key; none when the dictionary lacks it.
  std::optional<std::string_view> find(std::string_view key) const;
  size_t size() const { return count_; }

 private:
  // The slot of `key`: where it is, else the empty slot where it would go.
  size_t slot_of(std::string_view key) const;
  std::string_view key_at(uint32_t entry) const;
  std::string_view value_at(uint32_t entry) const;
  void grow();

  std::string pairs_;            // per pair: key size, value size (2 bytes each), key, value
  std::vector<uint32_t> slots_;  // 1 + a pair's offset in `pairs_`; 0 for an empty slot
  size_t count_ = 0;
};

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
