// Code casing: in the dictation mode "code", a spoken casing style followed by up to six Latin
// words ("camel case get user name") becomes one identifier in that style ("getUserName").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/regex.h"

namespace morvane {

// The casing styles, in the order in which they are applied.
enum class CodeCase { Camel, Pascal, Snake, Kebab, Constant };

struct CasingRegex {
  CodeCase style;
  std::string_view name;  // "camel", "pascal", "snake", "kebab", "constant"
  Regex regex;            // the spoken name, separators, and in group 1 one to six Latin words
};

// The fixed list of casing patterns, one per style in order, built once.
const std::vector<CasingRegex>& casing_regexes();

// Every spoken casing phrase replaced by its identifier; a short text of one sentence then loses
// its final period ("fooBar." becomes "fooBar").
std::string apply_code_casing(std::string_view text);

}  // namespace morvane
