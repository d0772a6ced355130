// Joining texts with a separator between them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The parts in order, `separator` between each two (empty parts included).
inline std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace morvane
