#include "text/yo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include "text/chars.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr std::string_view kSmallIe = "е";
constexpr std::string_view kCapitalIe = "Е";

constexpr size_t kNone = std::string_view::npos;

bool is_russian_letter(char32_t c) {
  return (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё';
}

// The position after the Russian letters that start at `pos`.
size_t skip_russian_letters(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    size_t next = pos;
    if (!is_russian_letter(next_char(text, next))) break;
    pos = next;
  }
  return pos;
}

// The next plain Cyrillic word at or after `pos` as [begin, end): letters А–я, Ё and ё, with
// parts joined by single hyphens counted as one word; begin is kNone when there is none. A scan by
// hand: it runs over every word of every dictation, where a pattern match per word cost more than
// the lookup it serves.
std::pair<size_t, size_t> next_russian_word(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    size_t next = pos;
    if (is_russian_letter(next_char(text, next))) break;
    pos = next;
  }
  if (pos >= text.size()) return {kNone, kNone};
  size_t end = skip_russian_letters(text, pos);
  while (end < text.size() && text[end] == '-') {
    size_t after = skip_russian_letters(text, end + 1);
    if (after == end + 1) break;
    end = after;
  }
  return {pos, end};
}

std::atomic<bool>& builtin_ready() {
  static std::atomic<bool> ready{false};
  return ready;
}

const YoDictionary& builtin_dictionary() {
  static const YoDictionary dictionary = [] {
    YoDictionary built = load_yo_dictionary();
    builtin_ready() = true;
    return built;
  }();
  return dictionary;
}

bool has_ie(std::string_view text) {
  return text.find(kSmallIe) != std::string_view::npos ||
         text.find(kCapitalIe) != std::string_view::npos;
}

// Lower-cases Russian and ASCII letters directly (their full mapping is one-to-one); any other
// character sends the whole word through the full Unicode mapping.
std::string lower_word(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  size_t pos = 0;
  while (pos < word.size()) {
    char32_t c = next_char(word, pos);
    if ((c >= U'А' && c <= U'Я') || (c >= U'A' && c <= U'Z')) {
      c += 0x20;
    } else if (c == U'Ё') {
      c = U'ё';
    } else if (c >= 0x80 && !(c >= U'а' && c <= U'я') && c != U'ё') {
      return to_lower(word);
    }
    append_utf8(out, c);
  }
  return out;
}

// The list word in the capitalisation of the spoken word.
std::string in_case_of(std::string_view word, std::string_view value) {
  size_t pos = 0;
  char32_t first = next_char(word, pos);
  if (pos < word.size() && to_upper(word) == word) return to_upper(value);
  if (!is_upper(first)) return std::string(value);
  size_t first_end = 0;
  next_char(value, first_end);
  std::string out = to_upper(value.substr(0, first_end));
  out += value.substr(first_end);
  return out;
}

}  // namespace

size_t YoDictionary::slot_of(std::string_view key) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = std::hash<std::string_view>{}(key)&mask;
  while (slots_[slot] != 0 && key_at(slots_[slot]) != key) slot = (slot + 1) & mask;
  return slot;
}

std::string_view YoDictionary::key_at(uint32_t entry) const {
  const char* at = pairs_.data() + entry - 1;
  uint16_t size = 0;
  std::memcpy(&size, at, sizeof size);
  return {at + 4, size};
}

std::string_view YoDictionary::value_at(uint32_t entry) const {
  const char* at = pairs_.data() + entry - 1;
  uint16_t key_size = 0, size = 0;
  std::memcpy(&key_size, at, sizeof key_size);
  std::memcpy(&size, at + 2, sizeof size);
  return {at + 4 + key_size, size};
}

// Doubles the index (at least 1,024 slots) so it stays at most half full.
void YoDictionary::grow() {
  const size_t size = std::max<size_t>(1024, slots_.size() * 2);
  std::vector<uint32_t> old = std::exchange(slots_, std::vector<uint32_t>(size));
  for (uint32_t entry : old) {
    if (entry != 0) slots_[slot_of(key_at(entry))] = entry;
  }
}

void YoDictionary::insert_or_assign(std::string_view key, std::string_view value) {
  // A word longer than a size field holds is no word of the list, and a list of gigabytes none
  // the program ships.
  if (key.size() > UINT16_MAX || value.size() > UINT16_MAX || pairs_.size() >= UINT32_MAX / 2) {
    return;
  }
  if ((count_ + 1) * 2 > slots_.size()) grow();
  size_t slot = slot_of(key);
  const bool replacing = slots_[slot] != 0;
  if (replacing && value_at(slots_[slot]) == value) return;
  // A replaced pair stays in the buffer, unreferenced (later equal keys are rare in a list).
  const auto sizes = std::array{uint16_t(key.size()), uint16_t(value.size())};
  slots_[slot] = uint32_t(pairs_.size() + 1);
  pairs_.append(reinterpret_cast<const char*>(sizes.data()), sizeof sizes);
  pairs_.append(key);
  pairs_.append(value);
  if (!replacing) ++count_;
}

std::optional<std::string_view> YoDictionary::find(std::string_view key) const {
  if (slots_.empty()) return std::nullopt;
  uint32_t entry = slots_[slot_of(key)];
  if (entry == 0) return std::nullopt;
  return value_at(entry);
}

YoDictionary load_yo_dictionary(std::string_view list) {
  YoDictionary dictionary;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find('\n', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = trim_white(list.substr(pos, end - pos));  // also drops the CR
    pos = end + 1;
    if (line.empty()) continue;
    std::string value = lower_word(line);
    dictionary.insert_or_assign(replace_text(value, "ё", "е"), value);
  }
  return dictionary;
}

void prepare_yo_dictionary() {
  builtin_dictionary();
}

bool yo_dictionary_ready() {
  return builtin_ready();
}

std::string restore_yo(std::string_view text) {
  if (!has_ie(text)) return std::string(text);
  return restore_yo(text, builtin_dictionary());
}

std::string restore_yo(std::string_view text, const YoDictionary& dictionary) {
  if (!has_ie(text) || !is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (auto [begin, end] = next_russian_word(text, 0); begin != kNone;
       std::tie(begin, end) = next_russian_word(text, end)) {
    std::string_view word = text.substr(begin, end - begin);
    if (!has_ie(word)) continue;
    std::optional<std::string_view> found = dictionary.find(lower_word(word));
    if (!found) continue;
    out.append(text.substr(copied, begin - copied));
    out += in_case_of(word, *found);
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace morvane
