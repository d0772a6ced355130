// Text helpers of the engines: their output read as UTF-8, numbers in their log lines.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "util/unicode.h"

namespace morvane {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
inline std::string lossy_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  for (size_t pos = 0; pos < text.size();) append_utf8(out, next_char(text, pos));
  return out;
}

// The number with exactly `decimals` digits after the point.
inline std::string fixed_decimals(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace morvane
