/*
 * Pins how a spoken style name followed by words collapses into one identifier, with Russian and
 * English names for the styles. The first two tests feed whole sentences to apply_code_casing and
 * compare the full output, so the text around an identifier is checked too. The last test ties the
 * order of the regex list to the style enum.
 */
#include <gtest/gtest.h>

#include "text/code_case.h"

namespace morvane {
namespace {

TEST(ApplyCodeCasing, BuildsIdentifiers) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A comma right after the words goes with the phrase, as in "main-menu-item далее". Cyrillic
  // words cannot form an identifier, so "camel case Привет" comes back as it was.
  for (const Case& c : std::initializer_list<Case>{
           {"camel case get user name", "getUserName"},
           {"Кэмел-кейс user ID", "userId"},
           {"pascal case get user name", "GetUserName"},
           {"паскаль кейс HTTP server", "HttpServer"},
           {"snake case get user name", "get_user_name"},
           {"константа max size", "MAX_SIZE"},
           {"constant case max size", "MAX_SIZE"},
           {"капсом api key.", "API_KEY"},
           {"кебаб кейс main menu item, далее", "main-menu-item далее"},
           // At most six words; the seventh stays after the identifier.
           {"camel case a b c d e f g", "aBCDEF g"},
           {"camel case Привет", "camel case Привет"},
           // Every phrase, of every style.
           {"snake case foo bar и snake case baz и kebab case x y", "foo_bar и baz и x-y"},
           {"вызови camel case load file2 сейчас", "вызови loadFile2 сейчас"},
       }) {
    EXPECT_EQ(apply_code_casing(c.text), c.expected) << c.text;
  }
}

TEST(ApplyCodeCasing, DropsTheFinalPeriodOfAShortSentence) {
  EXPECT_EQ(apply_code_casing("fooBar."), "fooBar");
  EXPECT_EQ(apply_code_casing("  fooBar. "), "fooBar");
  EXPECT_EQ(apply_code_casing("Это первое. Это второе."), "Это первое. Это второе.");
  EXPECT_EQ(apply_code_casing("Вызови foo. "), "Вызови foo");
  // Thirteen words keep the period and the text stays untrimmed.
  const char* long_text =
      " раз два три четыре пять шесть семь восемь девять десять одиннадцать "
      "двенадцать тринадцать.";
  EXPECT_EQ(apply_code_casing(long_text), long_text);
  // Blank text is returned as it is, not trimmed to nothing.
  EXPECT_EQ(apply_code_casing("   "), "   ");
}

TEST(CasingRegexes, OnePerStyleInOrder) {
  const auto& list = casing_regexes();
  ASSERT_EQ(list.size(), 5u);
  const char* names[] = {"camel", "pascal", "snake", "kebab", "constant"};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    // The enum value doubles as the index in the list, so a new style must be added to both at the
    // same position.
    EXPECT_EQ(static_cast<size_t>(list[i].style), i);
  }
}

}  // namespace
}  // namespace morvane
