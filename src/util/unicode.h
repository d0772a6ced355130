// Unicode helpers over ICU: case mapping of whole texts, character classes, UTF-8 walking.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

std::string to_lower(std::string_view text);  // full Unicode mapping, locale independent
std::string to_upper(std::string_view text);

bool is_letter(char32_t c);      // general category L*
bool is_number(char32_t c);      // any N* category
bool is_whitespace(char32_t c);  // Unicode White_Space
bool is_upper(char32_t c);

bool is_valid_utf8(std::string_view text);
// The text with every ill-formed UTF-8 sequence (each maximal invalid subpart) replaced by
// U+FFFD; a valid text comes back unchanged. Every text from outside the program passes
// through here before it is stored, shown or written.
std::string to_valid_utf8(std::string_view text);
// Number of Unicode scalar values (not bytes) in a valid UTF-8 text.
size_t count_scalars(std::string_view text);
// Number of runs of non-white-space characters.
size_t count_words(std::string_view text);
// Decodes the character at `pos` and moves `pos` past it; U+FFFD for a malformed byte.
char32_t next_char(std::string_view text, size_t& pos);
void append_utf8(std::string& out, char32_t c);
std::u32string to_u32(std::string_view text);
std::string to_utf8(std::u32string_view text);

}  // namespace morvane
