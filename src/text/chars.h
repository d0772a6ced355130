// Character tests and trimming shared by the text functions.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

bool is_alphabetic(char32_t c);    // the Unicode Alphabetic property
bool is_alphanumeric(char32_t c);  // Alphabetic or any numeric category, in any script

// Removes characters for which `drop` holds from both ends; a view into the argument.
template <class Pred>
std::string_view trim_chars_if(std::string_view text, Pred drop);

// Removes Unicode white space from both ends.
std::string_view trim_white(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right; what was put in is not searched
// again. An empty `from` changes nothing.
std::string replace_text(std::string text, std::string_view from, std::string_view to);

// The character that ends just before `end` and its start offset; `end` must be above 0.
char32_t char_before(std::string_view text, size_t end, size_t& start);

}  // namespace morvane

#include "util/unicode.h"

namespace morvane {

template <class Pred>
std::string_view trim_chars_if(std::string_view text, Pred drop) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!drop(next_char(text, next))) break;
    begin = next;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = 0;
    if (!drop(char_before(text, end, start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace morvane
