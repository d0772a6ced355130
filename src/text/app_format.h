// Per-application formatting: a program's rule may ask for text that starts with a lower-case
// letter (chat programs) or ends without a period.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Drops one final "." (never one of ".." or "...") and lower-cases the first character, unless
// the first word is "Я" or an abbreviation such as "ВУЗ" or "NASA".
std::string apply_app_rule(std::string_view text, bool lowercase_start, bool no_trailing_period);

// The leading run of letters (Unicode Alphabetic) of a text, possibly empty; digits end it.
std::string_view first_word(std::string_view text);

}  // namespace morvane
