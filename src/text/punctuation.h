// Punctuation normalisation: folds spaces, drops spaces before marks and commas before other
// marks, removes punctuation at line starts, and capitalises the start of the text and of every
// line. It never adds punctuation.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "util/regex.h"

namespace morvane {

std::string normalize_punctuation(std::string_view text);
// The patterns normalize_punctuation replaces, in its order, with their replacements, so their
// cost can be measured on their own.
std::array<std::pair<const Regex*, std::string_view>, 5> punctuation_patterns();
// Upper-cases the first alphabetic character of the text and of every line, passing over white
// space and the opening marks « " ( - —.
std::string capitalize_line_starts(std::string_view text);

// The text without " ", ",", ";" and ":" at either end (line breaks and other white space stay).
std::string_view trim_space_comma_colon(std::string_view text);

}  // namespace morvane
