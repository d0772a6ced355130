// Punctuation normalisation: folds spaces, drops spaces before marks and commas before other
// marks, removes punctuation at line starts, and capitalises the start of the text and of every
// line. It never adds punctuation.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

std::string normalize_punctuation(std::string_view text);

// The text without " ", ",", ";" and ":" at either end (line breaks and other white space stay).
std::string_view trim_space_comma_colon(std::string_view text);

}  // namespace morvane
