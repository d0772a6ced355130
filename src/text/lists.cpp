/*
 * A request at the end of a dictation is cut off, and the text before it is turned into list
 * lines. take_list_request and format_as_list do not call each other: the caller hands the text
 * and the numbered flag from the first to the second. Items are views into the input, so it must
 * outlive the splitting; new strings are built only for the finished lines.
 */
#include "text/lists.h"

#include <vector>

#include "text/chars.h"
#include "text/patterns.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// The leading class also takes the separators before the request, so "молоко, хлеб, списком"
// leaves "молоко, хлеб". The lookbehind rejects a request that is only the tail of a longer word.
Regex build_list_request_regex() {
  return must_compile_text_regex(
      R"([\s,;:.—-]*(?<![\p{L}])(нумерованным списком|пронумеруй|списком|в виде списка|as a numbered list|as a list|bullet points)[.!]*\s*$)");
}

// An ordinal word as a whole word at the start of an item, with the white space, at most one
// comma and the white space after it.
Regex build_list_marker_regex() {
  // "и ещё" must stand before "и": the shorter one also matches there and would leave "ещё" in the
  // item. The lookahead keeps "и" from being cut off "игра".
  return must_compile_text_regex(
      R"(^(?:во-первых|во-вторых|в-третьих|потом|затем|и ещё|ещё|и)(?![\p{L}\p{N}])\s*,?\s*)");
}

const FixedRegex list_request_regex(build_list_request_regex);
const FixedRegex list_marker_regex(build_list_marker_regex);

// The pieces between separator characters, each trimmed by `trim`, empty ones dropped.
template <class IsSeparator, class Trim>
std::vector<std::string_view> split_items(std::string_view text, IsSeparator is_separator,
                                          Trim trim) {
  std::vector<std::string_view> items;
  size_t begin = 0;
  size_t pos = 0;
  auto take = [&](size_t end) {
    std::string_view piece = trim(text.substr(begin, end - begin));
    if (!piece.empty()) items.push_back(piece);
  };
  while (pos < text.size()) {
    size_t start = pos;
    if (is_separator(next_char(text, pos))) {
      take(start);
      begin = pos;
    }
  }
  // The last piece has no separator after it, so the loop has not taken it.
  take(text.size());
  return items;
}

}  // namespace

std::string_view trim_space_dot(std::string_view text) {
  return trim_chars_if(text, [](char32_t c) { return c == U' ' || c == U'.'; });
}

std::optional<ListRequest> take_list_request(std::string_view text) {
  auto match = list_request_regex->find(text);
  if (!match) return std::nullopt;
  // Only the matched ending is searched, so the word "numbered" earlier in the dictation does not
  // make the list numbered.
  const std::string request = to_lower(text.substr(match->begin()));
  const bool numbered =
      request.find("нумер") != std::string::npos || request.find("numbered") != std::string::npos;
  return ListRequest{std::string(text.substr(0, match->begin())), numbered};
}

std::string format_list_item(size_t position, std::string_view item, bool numbered) {
  std::string_view rest = item;
  if (auto marker = list_marker_regex->find(item)) rest = item.substr(marker->end());
  std::string line = numbered ? std::to_string(position) + ". " : std::string("• ");
  if (!rest.empty()) {
    // The first character may take several bytes, so the cut comes from next_char, which needs a
    // non-empty text. An item that was only an ordinal word leaves just the number or bullet.
    size_t first_end = 0;
    next_char(rest, first_end);
    line += to_upper(rest.substr(0, first_end));
    line += rest.substr(first_end);
  }
  return line;
}

std::string format_as_list(std::string_view text, bool numbered) {
  auto items = split_items(
      text,
      [](char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U';' || c == U'\n'; },
      trim_white);
  // "молоко, хлеб, сыр." is one sentence, so it is split again at the commas into three items, the
  // final dot trimmed. "a. b, c" already has two items and keeps its comma.
  if (items.size() <= 1) {
    items = split_items(
        text, [](char32_t c) { return c == U','; }, trim_space_dot);
  }
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += '\n';
    out += format_list_item(i + 1, items[i], numbered);
  }
  return out;
}

}  // namespace morvane
