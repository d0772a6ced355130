// Text helpers of the engines: numbers in their log lines (their output is read as UTF-8 with
// to_valid_utf8).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "util/unicode.h"

namespace morvane {

// The number with exactly `decimals` digits after the point.
inline std::string fixed_decimals(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace morvane
