/*
 * Checks that ё is put back into Russian words written with е. restore_yo looks words up in a
 * dictionary, built in or passed by the caller, whose keys are the е spellings and whose values
 * are the ё spellings. The tests cover letter case, how a dictionary is loaded and grows, and the
 * rules the built-in word list has to keep.
 */
#include <gtest/gtest.h>

#include "text/yo.h"
#include "util/unicode.h"

namespace morvane {
namespace {

TEST(RestoreYo, KeepsTheWordsCase) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The case of the input shapes the result: a word all in capitals stays so, a leading capital is
  // kept, and the mixed "еЩЕ" comes out in lower case. A hyphenated word is not replaced by its
  // parts, so "еще-то" stays while a separate "еще" changes.
  for (const Case& c : std::initializer_list<Case>{
           {"еще черный лед", "ещё чёрный лёд"},
           {"Еще", "Ещё"},
           {"ЕЩЕ", "ЕЩЁ"},
           {"еЩЕ", "ещё"},
           {"Все небо", "Все небо"},
           {"осел", "осел"},
           {"Ещё", "Ещё"},
           {"какой-то еще-то", "какой-то еще-то"},
           {"какой-то еще", "какой-то ещё"},
           {"(ещё) «еще», ЧЕРНЫЙ!", "(ещё) «ещё», ЧЁРНЫЙ!"},
           {"Артем и артем", "Артём и артём"},
           {"Лёлей лелей", "Лёлей лелей"},  // a name whose е form is a common word is left out
           {"no Russian here", "no Russian here"},
           {"", ""},
       }) {
    EXPECT_EQ(restore_yo(c.text), c.expected) << c.text;
  }
}

TEST(RestoreYo, UsesTheGivenDictionary) {
  // Five words give three entries: edge spaces and the blank line are dropped, and "всё" and "ВСЁ"
  // fall on the same key, "все".
  YoDictionary dictionary = load_yo_dictionary("Ёлка\r\n  ёжик \r\n\r\nвсё\nВСЁ\n");
  EXPECT_EQ(dictionary.size(), 3u);
  EXPECT_EQ(dictionary.find("елка"), "ёлка");
  EXPECT_EQ(dictionary.find("ежик"), "ёжик");
  EXPECT_EQ(dictionary.find("все"), "всё");
  // Keys hold only the е spelling, so a word that already has its ё is simply not found.
  EXPECT_EQ(dictionary.find("ёлка"), std::nullopt);
  EXPECT_EQ(dictionary.find(""), std::nullopt);
  EXPECT_EQ(restore_yo("Елка, ежик и все", dictionary), "Ёлка, ёжик и всё");
  EXPECT_EQ(restore_yo("ЕЖИК Е", dictionary), "ЁЖИК Е");
}

TEST(RestoreYo, TheDictionaryKeepsEveryPairAsItGrowsAndALaterEqualKeyWins) {
  YoDictionary dictionary;
  for (int i = 0; i < 5000; ++i) {
    dictionary.insert_or_assign("key" + std::to_string(i), "value" + std::to_string(i));
  }
  // Replacing key7 and repeating key8 must leave the size at 5000, and neighbouring keys must keep
  // their values.
  dictionary.insert_or_assign("key7", "later");
  dictionary.insert_or_assign("key8", "value8");
  EXPECT_EQ(dictionary.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    std::string expected = i == 7 ? "later" : "value" + std::to_string(i);
    ASSERT_EQ(dictionary.find("key" + std::to_string(i)), expected) << i;
  }
  EXPECT_EQ(dictionary.find("key5000"), std::nullopt);
  EXPECT_EQ(YoDictionary().find("key1"), std::nullopt);
  // A line without ё is still stored, and here it replaces the earlier value under the same key.
  EXPECT_EQ(load_yo_dictionary("всё\nвсе\n").find("все"), "все");
}

TEST(YoWordList, HoldsOnlyYoFormsWithDistinctKeys) {
  size_t lines = 0, pos = 0;
  while (pos < kYoWordList.size()) {
    size_t end = kYoWordList.find("\r\n", pos);
    // This must be an ASSERT: going on with npos would make end + 2 wrap around to 1, and the loop
    // would start over without end.
    ASSERT_NE(end, std::string_view::npos) << "every line ends with CR LF";
    std::string_view word = kYoWordList.substr(pos, end - pos);
    ASSERT_TRUE(word.find("ё") != word.npos || word.find("Ё") != word.npos) << word;
    ASSERT_EQ(word.find_first_of(" -"), word.npos) << word;
    ++lines;
    pos = end + 2;
  }
  EXPECT_GT(lines, 100'000u);
  EXPECT_EQ(load_yo_dictionary().size(), lines);  // no two lines share a key
}

}  // namespace
}  // namespace morvane
