/*
 * Classifies characters through ICU and offers UTF-8 helpers that step over whole characters.
 */
#include "text/chars.h"

#include <unicode/uchar.h>

namespace morvane {

bool is_alphabetic(char32_t c) {
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_number(c);
}

std::string_view trim_white(std::string_view text) {
  return trim_chars_if(text, [](char32_t c) { return is_whitespace(c); });
}

std::string replace_text(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // Resuming behind the inserted text lets the loop end even when to contains from, as in "a" to
  // "aa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

char32_t char_before(std::string_view text, size_t end, size_t& start) {
  start = end - 1;
  // Steps back over continuation bytes (10xxxxxx), three at most, since a UTF-8 character has no
  // more than four bytes.
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  size_t pos = start;
  char32_t c = next_char(text, pos);
  if (pos != end) {  // malformed: treat the last byte as one character
    start = end - 1;
    pos = start;
    c = next_char(text, pos);
  }
  return c;
}

}  // namespace morvane
