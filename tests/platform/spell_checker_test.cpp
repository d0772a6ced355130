/*
 * Puts a table of words to the Hunspell checker and to the simulated one, and compares the yes or
 * no for each language. The Hunspell answers come from the dictionaries installed on the machine,
 * so the first test needs the Russian and the US English ones.
 */
#include <gtest/gtest.h>

#include "platform/linux/spell_checker.h"
#include "platform/sim/spell_checker.h"

namespace morvane {
namespace {

// One row of a table: the word to ask about and the answer expected for that language.
struct Question {
  const char* language;
  const char* word;
  bool correct;
};

TEST(HunspellSpellChecker, AnswersPerLanguageFromTheSystemDictionaries) {
  linux_os::HunspellSpellChecker checker;
  for (const Question& q : {
           Question{"ru-RU", "привет", true}, Question{"ru-RU", "ёжик", true},
           Question{"ru-RU", "превет", false}, Question{"ru-RU", "hello", false},
           Question{"en-US", "hello", true}, Question{"en-US", "Hello", true},
           Question{"en-US", "helo", false}, Question{"en-US", "привет", false},
           Question{"de-DE", "hallo", false},      // no such dictionary
           Question{"../ru-RU", "привет", false},  // never a path
           Question{"ru-RU", "", false}, Question{"en-US", "\xff\xfe", false},  // not UTF-8
       }) {
    EXPECT_EQ(checker.is_correct(q.language, q.word), q.correct) << q.language << " " << q.word;
  }
}

TEST(HunspellSpellChecker, NoDictionaryFolderMeansNoCorrectWord) {
  // The word is one the previous test finds correct, so false here comes from the missing folder
  // and not from the spelling.
  linux_os::HunspellSpellChecker checker({"/no/such/folder"});
  EXPECT_FALSE(checker.is_correct("en-US", "hello"));
}

TEST(SimSpellChecker, WordListsPerLanguageAndARecordOfQuestions) {
  sim::SimSpellChecker checker;
  checker.add_words("ru-RU", {"привет", "мир"});
  checker.add_words("en-US", {"hello"});
  for (const Question& q : {
           Question{"ru-RU", "привет", true},
           Question{"ru-RU", "hello", false},
           Question{"en-US", "hello", true},
           Question{"de-DE", "hello", false},
       }) {
    EXPECT_EQ(checker.is_correct(q.language, q.word), q.correct) << q.language << " " << q.word;
  }
  // One entry for each row, wrong answers included, in the order asked; index 1 is therefore the
  // second row.
  ASSERT_EQ(checker.queries().size(), 4u);
  EXPECT_EQ(checker.queries()[1], (std::pair<std::string, std::string>{"ru-RU", "hello"}));
  checker.clear_queries();
  EXPECT_TRUE(checker.queries().empty());
}

}  // namespace
}  // namespace morvane
