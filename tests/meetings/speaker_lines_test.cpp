#include "meetings/speaker_lines.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Segments = std::vector<TranscriptSegment>;

TEST(WordSet, LowerCasedWordsOfThreeOrMoreCharacters) {
  EXPECT_EQ(word_set("Привет, Мир! Как ДЕЛА у нас 2024?"),
            (std::set<std::string>{"привет", "мир", "как", "дела", "нас", "2024"}));
  EXPECT_EQ(word_set("Привет, Мир!"), word_set("привет мир"));
  EXPECT_TRUE(word_set("я и ты да").empty());
  EXPECT_EQ(word_set("ёлка-палка ЁЛКА"), (std::set<std::string>{"ёлка", "палка"}));
}

TEST(EchoRemoval, TheExamples) {
  // "me" from 0.0 to 2.0 s with 4 words; "them" from 0.5 to 2.5 s with 5 words.
  const Line me{0.0, 2.0, "me", "alpha beta gamma delta"};
  struct Case {
    const char* name;
    Line them;
    bool kept;
  };
  const Case cases[] = {
      {"3 of 4 shared", {0.5, 2.5, "them", "alpha beta gamma omega sigma"}, false},
      {"2 of 4 shared", {0.5, 2.5, "them", "alpha beta omega sigma kappa"}, true},
      {"ends 0.9 s before", {-3.0, -0.9, "them", "alpha beta gamma delta"}, false},
      {"ends 1.0 s before", {-3.0, -1.0, "them", "alpha beta gamma delta"}, true},
      {"starts 0.9 s after", {2.9, 4.0, "them", "alpha beta gamma delta"}, false},
      {"starts 1.0 s after", {3.0, 4.0, "them", "alpha beta gamma delta"}, true},
      {"capitals and punctuation", {0.5, 2.5, "them", "Alpha, BETA! gamma."}, false},
      {"them without words", {0.5, 2.5, "them", "a b c"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_not_echo({c.them}, me), c.kept) << c.name;
  // A "me" line of short pieces only is never an echo.
  EXPECT_TRUE(is_not_echo({{0.0, 2.0, "them", "да ну я"}}, {0.0, 2.0, "me", "да ну я"}));
  // The share is of the smaller set: 2 words of "me", both in a long "them" line.
  EXPECT_FALSE(is_not_echo({{0.0, 9.0, "them", "one two three four five six seven eight"}},
                           {1.0, 2.0, "me", "three four"}));
}

TEST(TranscriptLines, EchoesDroppedSortedAndJoined) {
  const Segments mic = {
      {"Hello there everyone", 0.0, 2.0},  // echo of the first system line
      {"Что скажете", 5.0, 6.0},           // same start as a system line: goes first
      {"и ещё", 12.0, 12.5},
      {"вопрос", 13.99, 14.5},    // pause 1.49 s: joined
      {"последний", 16.0, 16.5},  // pause 1.5 s: apart
  };
  const Segments system = {
      {"hello there everyone!", 0.2, 2.2},
      {"Сроки", 5.0, 5.5},
      {"в пятницу", 10.1, 11.0},
  };
  std::vector<Line> lines = build_transcript_lines(mic, system);
  const std::vector<Line> expected = {
      {0.2, 2.2, "them", "hello there everyone!"},
      {5.0, 6.0, "me", "Что скажете"},
      {5.0, 5.5, "them", "Сроки"},
      {10.1, 11.0, "them", "в пятницу"},
      {12.0, 14.5, "me", "и ещё вопрос"},
      {16.0, 16.5, "me", "последний"},
  };
  EXPECT_EQ(lines, expected);
}

TEST(TranscriptLines, JoiningStopsOnlyOnceALineHas600Characters) {
  const std::string a599(599, 'a');
  const std::string long_piece(700, 'b');
  std::vector<Line> joined =
      build_transcript_lines({}, {{a599, 0, 1}, {long_piece, 1, 2}, {"c", 2, 3}});
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].text, a599 + " " + long_piece);
  EXPECT_EQ(joined[0].end, 2.0);
  EXPECT_EQ(joined[1].text, "c");
  // Characters, not bytes: 300 two-byte letters are 300 characters.
  std::string cyr;
  for (int i = 0; i < 300; ++i) cyr += "ж";
  EXPECT_EQ(build_transcript_lines({}, {{cyr, 0, 1}, {"x", 1, 2}}).size(), 1u);
}

TEST(TranscriptLines, ImportsAndEmptyInputs) {
  EXPECT_TRUE(build_transcript_lines({}, {}).empty());
  std::vector<Line> only_them = build_transcript_lines({}, {{"a", 0, 1}, {"b", 0.5, 2}});
  EXPECT_EQ(only_them, (std::vector<Line>{{0, 2, "them", "a b"}}));  // overlap joins too
  std::vector<Line> different = build_transcript_lines({{"да", 0, 1}}, {{"нет", 1.1, 2}});
  EXPECT_EQ(different.size(), 2u);
}

}  // namespace
}  // namespace morvane
