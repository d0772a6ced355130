// Proposed file names for save dialogs.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Backslash, slash, colon, asterisk, question mark, double quote, less-than, greater-than and
// vertical bar: the characters no file name may hold.
bool is_forbidden_file_char(char32_t c);
// The text with every forbidden character replaced by "_"; nothing else changes.
std::string sanitize_file_name(std::string_view text);

}  // namespace morvane
