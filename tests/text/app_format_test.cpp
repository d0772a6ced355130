#include <gtest/gtest.h>

#include "text/app_format.h"

namespace morvane {
namespace {

TEST(ApplyAppRule, FormatsByTheRulesFlags) {
  struct Case {
    const char* text;
    bool lowercase_start;
    bool no_trailing_period;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Привет.", false, true, "Привет"},
           {"Ну...", false, true, "Ну..."},
           {"Ну..", false, true, "Ну.."},
           {".", false, true, ""},
           {"Привет!", false, true, "Привет!"},
           {"Привет.", false, false, "Привет."},
           {"Привет", true, false, "привет"},
           {"Я думаю", true, false, "Я думаю"},
           {"Ягода", true, false, "ягода"},
           {"ВУЗ закрыт", true, false, "ВУЗ закрыт"},
           {"NASA", true, false, "NASA"},
           {"Ok", true, false, "ok"},
           {"I think", true, false, "i think"},
           {"«Привет»", true, false, "«Привет»"},
           {"2ГИС", true, false, "2ГИС"},
           {"İstanbul", true, false, "i\u0307stanbul"},  // the full mapping may be longer
           {"", true, true, ""},
           {"Привет.", true, true, "привет"},
           {"Я.", true, true, "Я"},
       }) {
    EXPECT_EQ(apply_app_rule(c.text, c.lowercase_start, c.no_trailing_period), c.expected)
        << c.text;
  }
}

TEST(FirstWord, IsTheLeadingRunOfLetters) {
  EXPECT_EQ(first_word("Привет, мир"), "Привет");
  EXPECT_EQ(first_word("abc123 def"), "abc");
  EXPECT_EQ(first_word("«Привет»"), "");
  EXPECT_EQ(first_word(""), "");
}

}  // namespace
}  // namespace morvane
