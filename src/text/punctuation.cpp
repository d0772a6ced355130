/*
 * Five replacements run in a fixed order, each on the result of the one before, then the ends of
 * the whole text are trimmed and line starts are capitalised. A replacement that gives up leaves
 * its input for the next step, so the rest still runs.
 */
#include "text/punctuation.h"

#include "text/chars.h"
#include "text/patterns.h"
#include "util/unicode.h"

namespace morvane {

namespace {

Regex build_tab_run_regex() {
  return must_compile_text_regex(R"([ \t]{2,})");
}
Regex build_space_before_punct_regex() {
  return must_compile_text_regex(R"([ \t]+([,.!?;:…]))");
}
// The later mark wins: ", ." becomes "." because only the captured mark is put back.
Regex build_comma_before_punct_regex() {
  return must_compile_text_regex(R"(,\s*([,.!?]))");
}
// With (?m) this applies to every line, so "- milk" becomes "milk". The closing \s* also covers
// line breaks, so a line of dashes alone disappears together with its break.
Regex build_line_start_punct_regex() {
  return must_compile_text_regex(R"((?m)^[ \t]*[,;:\-–—]+\s*)");
}
Regex build_line_edge_space_regex() {
  return must_compile_text_regex(R"((?m)^[ \t]+|[ \t]+$)");
}

const FixedRegex tab_run_regex(build_tab_run_regex);
const FixedRegex space_before_punct_regex(build_space_before_punct_regex);
const FixedRegex comma_before_punct_regex(build_comma_before_punct_regex);
const FixedRegex line_start_punct_regex(build_line_start_punct_regex);
const FixedRegex line_edge_space_regex(build_line_edge_space_regex);

// Characters that keep a line start pending: a letter after them is still the first of the line.
bool keeps_line_start(char32_t c) {
  return is_whitespace(c) || c == U'«' || c == U'"' || c == U'(' || c == U'-' || c == U'—';
}

}  // namespace

std::string capitalize_line_starts(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool line_start = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t begin = pos;
    char32_t c = next_char(text, pos);
    std::string_view piece = text.substr(begin, pos - begin);
    if (c == U'\n') {
      line_start = true;
    } else if (!keeps_line_start(c)) {
      // Any other character uses up the line start too: in "5 apples" the digit clears the flag
      // and "apples" stays in lower case.
      if (line_start && is_alphabetic(c)) {
        out += to_upper(piece);  // full mapping: may be more than one character
        line_start = false;
        continue;
      }
      line_start = false;
    }
    out += piece;
  }
  return out;
}

std::string_view trim_space_comma_colon(std::string_view text) {
  // Comparing single bytes is enough, as all four characters are ASCII.
  auto drop = [](char c) { return c == ' ' || c == ',' || c == ';' || c == ':'; };
  size_t begin = 0, end = text.size();
  while (begin < end && drop(text[begin])) ++begin;
  while (end > begin && drop(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Each pattern is paired with its replacement, in the order of use. The pointers refer to objects
// at file scope, so they stay valid after the array is copied.
std::array<std::pair<const Regex*, std::string_view>, 5> punctuation_patterns() {
  return {{{&tab_run_regex.get(), " "},
           {&space_before_punct_regex.get(), "$1"},
           {&comma_before_punct_regex.get(), "$1"},
           {&line_start_punct_regex.get(), ""},
           {&line_edge_space_regex.get(), ""}}};
}

std::string normalize_punctuation(std::string_view text) {
  std::string s(text);
  for (const auto& [pattern, replacement] : punctuation_patterns()) {
    s = regex_replace_all(s, *pattern, replacement);
  }
  // "привет , мир ," reaches this point as "привет, мир,"; trimming drops the last comma and
  // capitalising gives "Привет, мир".
  return capitalize_line_starts(trim_space_comma_colon(s));
}

}  // namespace morvane
