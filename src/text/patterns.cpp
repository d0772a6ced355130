/*
 * Patterns get the case-insensitive prefix in one place, compile_text_regex, and the other helpers
 * build on it. Failure is handled by origin: a built-in pattern aborts the program, while a word
 * list is logged and skipped.
 */
#include "text/patterns.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "util/log.h"

namespace morvane {

Result<Regex> compile_text_regex(std::string_view pattern) {
  // The prefix captures nothing, so group numbers in the pattern stay as written.
  std::string full = "(?i)";
  full += pattern;
  auto compiled = Regex::compile(full);
  if (!compiled) return err("регулярное выражение: " + compiled.error());
  return compiled;
}

Regex must_compile_text_regex(std::string_view pattern) {
  auto compiled = compile_text_regex(pattern);
  if (!compiled) {
    std::fprintf(stderr, "%s (%.*s)\n", compiled.error().c_str(), static_cast<int>(pattern.size()),
                 pattern.data());
    std::abort();
  }
  return std::move(compiled).value();
}

std::string regex_replace_all(std::string_view text, const Regex& pattern,
                              std::string_view replacement) {
  return pattern.replace_all(text, replacement);
}

std::string remove_listed_words(std::string_view text, const std::vector<std::string>& words) {
  if (words.empty()) return std::string(text);
  std::string joined;
  for (const auto& word : words) {
    if (!joined.empty()) joined += '|';
    joined += word;
  }
  // The group keeps both lookarounds applied to every word; without it "|" would tie each one to a
  // single end of the list. The words are not escaped, since they may be pattern fragments.
  auto pattern =
      compile_text_regex(R"((?<![\p{L}\p{N}])(?:)" + joined + R"()(?![\p{L}\p{N}])[,]?)");
  if (!pattern) {
    log_line("text: word list not applied: " + pattern.error());
    return std::string(text);
  }
  return regex_replace_all(text, *pattern, "");
}

std::string escape_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    // "C++" becomes "C\+\+". The cast is needed because ispunct is undefined for negative values
    // other than EOF.
    if (std::ispunct(static_cast<unsigned char>(c))) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace morvane
