// Splitting a text into lines.
#pragma once

#include <string_view>
#include <vector>

namespace morvane {

// The lines of a text, each without its line feed and a carriage return before it. A final line
// feed ends the last line rather than starting an empty one; an empty text has no lines. Empty
// lines inside the text are kept.
inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace morvane
