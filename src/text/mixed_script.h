// Repair of Russian words that a sub-word recogniser spelled with a few Latin letters.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// When the word has at least one Latin letter and fewer Latin than Cyrillic letters, every Latin
// letter becomes the Cyrillic letter (or pair) that sounds like it; otherwise the word is returned
// unchanged.
std::string fix_mixed_script(std::string_view word);

// Every Latin letter replaced through the sound table (a capital by the capital form, so "X"
// becomes "КС"); every other character copied.
std::string latin_to_cyrillic(std::string_view text);

}  // namespace morvane
