/*
 * Builds the key events that type a text and judges whether a field took a paste. The judgement
 * compares letters and digits only, so spacing, punctuation or letter case that a program changes
 * does not count.
 */
#include "dictation/typing.h"

#include "util/unicode.h"

namespace morvane {

namespace {

constexpr size_t kMatchLength = 16;

std::u32string letters_and_digits(std::string_view text) {
  std::u32string out;
  for (char32_t c : to_u32(to_lower(text))) {
    if (is_letter(c) || is_number(c)) out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<KeyEvent> typing_events(std::string_view text) {
  std::vector<KeyEvent> events;
  std::u32string chars = to_u32(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    // The CR of a CR LF pair is dropped and its LF makes the one Shift+Enter; a lone CR goes on to
    // the branch below.
    if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;
    if (c == U'\r' || c == U'\n') {
      for (auto [key, down] : {std::pair{vk::kShift, true},
                               {vk::kEnter, true},
                               {vk::kEnter, false},
                               {vk::kShift, false}}) {
        events.push_back({.key = key, .down = down, .tag = kOwnInputTag});
      }
      continue;
    }
    events.push_back({.key = 0, .down = true, .text = c, .tag = kOwnInputTag});
    events.push_back({.key = 0, .down = false, .text = c, .tag = kOwnInputTag});
  }
  return events;
}

bool field_shows_paste(std::string_view field_text, std::string_view pasted) {
  std::u32string ours = letters_and_digits(pasted);
  if (ours.empty()) return true;
  std::u32string theirs = letters_and_digits(field_text);
  // A paste of 5 letters gives n = 5, so both searches look for all of it; with 40, the second
  // looks for those from index 24.
  size_t n = std::min(kMatchLength, ours.size());
  return theirs.find(ours.substr(0, n)) != std::u32string::npos ||
         theirs.find(ours.substr(ours.size() - n)) != std::u32string::npos;
}

}  // namespace morvane
