/*
 * Letters of both scripts are counted in one pass, and a word with a Cyrillic majority then has
 * its Latin letters swapped through two fixed tables. latin_to_cyrillic makes no such check itself
 * and converts whatever it is given.
 */
#include "text/mixed_script.h"

#include "util/unicode.h"

namespace morvane {

namespace {

// Indexed by the position of a lower-case Latin letter in "abcdefghijklmnopqrstuvwxyz".
constexpr std::string_view kLowerTable[26] = {
    "а", "б", "к", "д", "е", "ф", "г", "х", "и", "ж", "к",  "л", "м",
    "н", "о", "п", "к", "р", "с", "т", "у", "в", "в", "кс", "й", "з",
};
constexpr std::string_view kUpperTable[26] = {
    "А", "Б", "К", "Д", "Е", "Ф", "Г", "Х", "И", "Ж", "К",  "Л", "М",
    "Н", "О", "П", "К", "Р", "С", "Т", "У", "В", "В", "КС", "Й", "З",
};

bool is_latin(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// "Ё" and "ё" lie outside the contiguous range from "А" to "я" and need their own tests.
bool is_cyrillic(char32_t c) {
  return c == U'Ё' || c == U'ё' || (c >= U'А' && c <= U'я');
}

}  // namespace

std::string fix_mixed_script(std::string_view word) {
  size_t latin = 0, cyrillic = 0, pos = 0;
  while (pos < word.size()) {
    char32_t c = next_char(word, pos);
    latin += is_latin(c);
    cyrillic += is_cyrillic(c);
  }
  // "мaма" with one Latin "a" has 1 against 3 and is repaired; a tie such as 2 against 2 leaves
  // the word alone.
  if (latin > 0 && latin < cyrillic) return latin_to_cyrillic(word);
  return std::string(word);
}

std::string latin_to_cyrillic(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  // Bytes of longer UTF-8 sequences lie outside the ASCII letter ranges, so Cyrillic passes
  // through byte by byte.
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      out += kLowerTable[c - 'a'];
    } else if (c >= 'A' && c <= 'Z') {
      out += kUpperTable[c - 'A'];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace morvane
