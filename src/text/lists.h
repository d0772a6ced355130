// Lists: a dictation that ends with a request such as "списком" or "as a numbered list" is
// written as one item per line, numbered "1. " or bulleted "• ".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct ListRequest {
  std::string text;  // the text before the request, untrimmed
  bool numbered = false;
};

// The text without the list request that ends it, or nothing when it does not end with one.
std::optional<ListRequest> take_list_request(std::string_view text);

// One item per sentence (or per comma-separated piece when the text is one sentence), joined
// with "\n"; a text without items gives the empty text.
std::string format_as_list(std::string_view text, bool numbered);

// One line of a list: the item without a leading ordinal word ("во-первых", "потом", ...), its
// first character in upper case, after "<position>. " or "• ".
std::string format_list_item(size_t position, std::string_view item, bool numbered);

// Removes the characters " " and "." from both ends.
std::string_view trim_space_dot(std::string_view text);

}  // namespace morvane
