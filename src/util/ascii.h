// ASCII-only helpers for protocol and configuration texts (header names, key names, language
// tags); user texts go through the Unicode helpers instead.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// A..Z become a..z; every other byte stays.
inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The text without the given bytes at either end (by default blanks, tabs and line ends).
inline std::string_view trim_ascii(std::string_view text, std::string_view drop = " \t\r\n") {
  const size_t begin = text.find_first_not_of(drop);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(drop) - begin + 1);
}

}  // namespace morvane
