// Pattern functions shared by the text processing: case-insensitive compilation, replacement and
// removal of listed words. Fixed patterns are `FixedRegex` values built by a `build_*_regex`
// function on first use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/regex.h"
#include "util/result.h"

namespace morvane {

// Compiles "(?i)" followed by the pattern: case-insensitive (Cyrillic folds too), Unicode classes,
// the engine's backtracking limit. The error names "регулярное выражение" and the engine's message.
Result<Regex> compile_text_regex(std::string_view pattern);

// compile_text_regex for a pattern that is part of the program; a failure is a programming error
// and aborts.
Regex must_compile_text_regex(std::string_view pattern);

// The text as a pattern that matches it literally: every ASCII punctuation character, the ones
// with a meaning in patterns among them, is preceded by a backslash.
std::string escape_pattern(std::string_view text);

// Every match, left to right without overlap, replaced: "$n" stands for group n, a replacement
// without "$" is literal. When the engine gives up (backtracking limit) the text stays unchanged.
std::string regex_replace_all(std::string_view text, const Regex& pattern,
                              std::string_view replacement);

// Removes every whole-word occurrence of any of the words (pattern fragments, matched
// case-insensitively) together with one comma right after it; spaces around it stay. An empty
// list, a list that does not compile or a search that gives up leaves the text unchanged.
std::string remove_listed_words(std::string_view text, const std::vector<std::string>& words);

}  // namespace morvane
