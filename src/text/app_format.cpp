/*
 * Adjusts the end and then the start of a text; with both options on, "Hello." becomes "hello"
 * while "NASA." becomes "NASA".
 */
#include "text/app_format.h"

#include "text/chars.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// A word of two or more letters whose letters after the first are all capitals.
bool is_abbreviation(std::string_view word) {
  size_t pos = 0;
  next_char(word, pos);
  // A single letter is no abbreviation, which is why the caller tests "Я" separately.
  if (pos >= word.size()) return false;
  while (pos < word.size()) {
    if (!is_upper(next_char(word, pos))) return false;
  }
  return true;
}

}  // namespace

std::string_view first_word(std::string_view text) {
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end;
    if (!is_alphabetic(next_char(text, next))) break;
    // Moves only past an accepted letter, so the view never ends inside a multi-byte character.
    end = next;
  }
  return text.substr(0, end);
}

std::string apply_app_rule(std::string_view text, bool lowercase_start, bool no_trailing_period) {
  std::string out(text);
  // Runs first, so a lone "." is already empty at the next test.
  if (no_trailing_period && out.ends_with('.') && !out.ends_with("..")) out.pop_back();
  if (!lowercase_start || out.empty()) return out;

  std::string_view word = first_word(out);
  if (word == "Я" || is_abbreviation(word)) return out;
  size_t first_end = 0;
  next_char(out, first_end);
  return to_lower(std::string_view(out).substr(0, first_end)) + out.substr(first_end);
}

}  // namespace morvane
