#include <gtest/gtest.h>

#include "text/punctuation.h"

namespace morvane {
namespace {

TEST(NormalizePunctuation, Cases) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Привет ,  мир !", "Привет, мир!"},
           {"Да,.", "Да."},
           {"так, , вот", "Так, вот"},
           {", начало", "Начало"},
           {"— Привет", "Привет"},
           {"«привет» — сказал он", "«Привет» — сказал он"},
           {"3 яблока", "3 яблока"},
           {"привет.\n\nмир", "Привет.\n\nМир"},
           {"привет. мир", "Привет. мир"},
           {"ок;", "Ок"},
           {"так, ", "Так"},
           {"", ""},
           {"привет\n", "Привет\n"},  // the trim keeps a line break
           {"a\t\tb \t c", "A b c"},  // tab runs fold
           {"первая\n  - вторая", "Первая\nВторая"},
           {"раз\n,\nдва", "Раз\nДва"},  // the white space after line-start marks is eaten
           {"(ёж) и «\"ёлка\"»", "(Ёж) и «\"ёлка\"»"},
           {"straße\nﬁx", "Straße\nFIx"},  // full upper mapping of the first letter
           {"конец …", "Конец…"},
       }) {
    EXPECT_EQ(normalize_punctuation(c.text), c.expected) << c.text;
  }
}

TEST(TrimSpaceCommaColon, OnlyFourCharacters) {
  EXPECT_EQ(trim_space_comma_colon(" ,;:текст:; , "), "текст");
  EXPECT_EQ(trim_space_comma_colon("\nтекст\t"), "\nтекст\t");
}

}  // namespace
}  // namespace morvane
