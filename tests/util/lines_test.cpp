/*
 * Runs split_lines over a table of texts. A line feed ends a line rather than separating two, so
 * "one\n" gives one line and "\n" one empty line, while empty text gives none.
 */
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "util/lines.h"

namespace morvane {
namespace {

TEST(SplitLines, LineEndsTrailingFeedAndEmptyLines) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\n\ntwo\n\n", {"one", "", "two", ""}},
      {"a\rb\n", {"a\rb"}},  // only a carriage return right before the feed goes
      {"\r\n", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.lines) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace morvane
