#include "ai/instructions.h"

#include <gtest/gtest.h>

namespace morvane::test {
namespace {

TEST(SpokenInstructions, RecognisedAtTheStart) {
  struct Case {
    std::string_view text;
    std::string_view rest;
    std::string_view tone, language, mode;
  } cases[] = {
      {"Переведи на английский: я опоздаю на десять минут", "Я опоздаю на десять минут", "",
       "English", ""},
      {"Translate it into German, see you tomorrow", "See you tomorrow", "", "German", ""},
      {"переведи на немецкого привет", "Привет", "", "German", ""},
      {"переведи на тай привет", "Привет", "", "Thai", ""},
      {"  Сделай вежливо: скинь отчёт до пятницы, пожалуйста ",
       "Скинь отчёт до пятницы, пожалуйста", "Rewrite politely and respectfully.", "", ""},
      {"Make it shorter: we will meet at noon tomorrow", "We will meet at noon tomorrow",
       "Make it shorter and more concise.", "", ""},
      {"Письмом: Иван, встреча переносится на завтра", "Иван, встреча переносится на завтра", "",
       "", "email"},
      {"как письмо — ёлки, ok", "Ёлки, ok", "", "", "email"},
  };
  for (const Case& c : cases) {
    auto got = parse_spoken_instruction(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->rest, c.rest) << c.text;
    EXPECT_EQ(got->tone.value_or(""), c.tone) << c.text;
    EXPECT_EQ(got->language.value_or(""), c.language) << c.text;
    EXPECT_EQ(got->mode.value_or(""), c.mode) << c.text;
  }
}

TEST(SpokenInstructions, OrdinaryTextIsNotAnInstruction) {
  for (std::string_view text : {
           "Переведи это письмо завтра",                // not a language word
           "Сделай короче",                             // a tone needs real text after it
           "Сделай короче три слова тут",               // fewer than four words
           "Сделай вежливо это для него, скинь отчёт",  // only two content words
           "Письмомания бывает",                        // a letter follows the request word
           "Я сказал: переведи на английский это",      // not at the start
           "make it shorter for me",
       }) {
    EXPECT_FALSE(parse_spoken_instruction(text)) << text;
  }
}

TEST(SpokenInstructions, RestIsLowerCaseWhenLowerCasingChangesTheLength) {
  // "İ" lower-cases to "i" and a combining dot: three bytes from two.
  auto got = parse_spoken_instruction("Письмом: İstanbul ЖДЁТ");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rest, "I\u0307stanbul ждёт");
  EXPECT_EQ(text_after_match("ß", "ß", 0), "SS");  // a capital of several characters
  EXPECT_EQ(text_after_match("-.", "-.", 0), "");
}

}  // namespace
}  // namespace morvane::test
