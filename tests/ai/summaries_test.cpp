/*
 * Covers the way from a long text to its summary: splitting at sentence ends, one note per part,
 * then one request that merges the notes. The scripted completion supplies notes and summary in
 * the order they are asked for, so the recorded requests show both the order and the number of
 * calls. A cloud model gets the whole text in one request instead.
 */
#include "ai/summaries.h"

#include <gtest/gtest.h>

#include "ai/scripted_complete.h"

namespace morvane::test {
namespace {

// Each "ж" is one character but two bytes, so a limit counted in bytes would give other parts than
// one counted in characters.
std::string cyrillic(size_t chars, std::string_view end = "") {
  std::string s;
  for (size_t i = 0; i < chars; ++i) s += "ж";
  return s.append(end);
}

TEST(Summaries, SplitterCountsCharactersAndKeepsPiecesWhole) {
  struct Case {
    std::string text;
    size_t limit;
    std::vector<size_t> bytes;
  } cases[] = {
      {cyrillic(9000), 9000, {18000}},
      {cyrillic(9001), 9000, {18002}},  // one piece longer than the limit
      {cyrillic(4999, ".") + cyrillic(2999, "!") + cyrillic(1999, "\n"), 9000, {15998, 3999}},
      {"a. b. tail", 4, {2, 3, 5}},
      {"", 10, {0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts = split_text_into_parts(c.text, c.limit);
    std::vector<size_t> bytes;
    std::string joined;
    for (const std::string& p : parts) bytes.push_back(p.size()), joined += p;
    EXPECT_EQ(bytes, c.bytes) << c.limit;
    EXPECT_EQ(joined, c.text);
  }
}

TEST(Summaries, ThreePartsGiveNotesThenOneSummary) {
  ScriptedComplete ai;
  for (auto r : {"n1", "n2", "n3", "итог"}) ai.reply(std::string(r));
  // Three sentences of 5000 characters, of which no two share a part, so three notes and one
  // summary make four requests.
  std::string text = cyrillic(4999, ".") + cyrillic(4999, ".") + cyrillic(4999, ".");
  std::vector<std::string> progress;
  Settings settings;
  Result<std::string> r = summarize_text(ai.fn(), text, settings, false,
                                         [&](std::string p) { progress.push_back(std::move(p)); });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "итог");
  EXPECT_EQ(progress, (std::vector<std::string>{"Читаю часть 1 из 3…", "Читаю часть 2 из 3…",
                                                "Читаю часть 3 из 3…", "Собираю выжимку…"}));
  ASSERT_EQ(ai.seen.size(), 4u);
  EXPECT_EQ(ai.seen[0].max_tokens, 500u);
  EXPECT_TRUE(ai.seen[1].user.ends_with("dates.\n\n" + cyrillic(4999, ".")));
  EXPECT_EQ(ai.seen[3].max_tokens, 900u);
  EXPECT_TRUE(ai.seen[3].user.ends_with("Conversation:\n\nn1\n\n---\n\nn2\n\n---\n\nn3"));
  for (const SeenRequest& s : ai.seen) EXPECT_EQ(s.task, AiTask::Summaries);

  ScriptedComplete cloud;
  ASSERT_TRUE(summarize_text(cloud.fn(), text, settings, true, [](std::string) {}).ok());
  // The same text that took four requests above.
  EXPECT_EQ(cloud.seen.size(), 1u);
  EXPECT_TRUE(cloud.seen[0].user.ends_with(text));
}

TEST(Summaries, TheFirstFailedNoteEndsTheSummary) {
  ScriptedComplete ai;
  ai.reply(std::string("n1"));
  ai.reply(Result<std::string>(err("Нет связи")));
  std::string text = cyrillic(8000, ".") + cyrillic(8000, ".") + cyrillic(8000, ".");
  Settings settings;
  EXPECT_EQ(summarize_text(ai.fn(), text, settings, false, [](std::string) {}).error(),
            "Нет связи");
  // The failure would repeat for a third part, so only this count shows that the third part was
  // never sent.
  EXPECT_EQ(ai.seen.size(), 2u);
}

}  // namespace
}  // namespace morvane::test
