/*
 * Checks the requests that rewriting and translating send, and how their replies come back. A
 * scripted completion stands where the model would be: the test queues replies, passes fn() to the
 * function and then reads the recorded requests from seen. Prompts, token budgets, temperatures
 * and task tags are compared exactly, so tuning any of them means changing these tests.
 */
#include "ai/rewrite.h"

#include <gtest/gtest.h>

#include "ai/scripted_complete.h"

namespace morvane::test {
namespace {

TEST(Rewrite, RequestCarriesInstructionTextAndABudgetFromTheTextOnly) {
  ScriptedComplete ai;
  ai.reply(std::string("Готово"));
  Settings settings;
  // Long enough to lift the budget above 256 if the instruction were counted; the ten characters
  // of the text leave it at that floor.
  std::string long_instruction(500, 'x');
  Result<std::string> r =
      rewrite_text(ai.fn(), "Привет мир", long_instruction, settings, AiTask::Modes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "Готово");
  ASSERT_EQ(ai.seen.size(), 1u);
  EXPECT_EQ(ai.seen[0].system, kRewritePrompt);
  EXPECT_EQ(ai.seen[0].user, "Instruction: " + long_instruction + "\n\nText:\nПривет мир");
  EXPECT_EQ(ai.seen[0].max_tokens, 256u);
  EXPECT_EQ(ai.seen[0].temperature, 0.3);
  EXPECT_EQ(ai.seen[0].task, AiTask::Modes);

  std::string text;
  for (int i = 0; i < 300; ++i) text += "ж";  // 300 characters, 600 bytes
  ASSERT_TRUE(rewrite_text(ai.fn(), text, "i", settings, AiTask::Prompts).ok());
  // Above the floor the budget grows with the text: 600 tokens for these 300 characters. The
  // single queued reply answers this second request as well.
  EXPECT_EQ(ai.seen[1].max_tokens, 600u);
}

// Fillers match in any letter case but only as whole words, so "Гну" and "типажи" stay. "ну" goes
// at the start or after punctuation, yet stays in "сказал ну ладно". Only the first letter of the
// whole text is raised, which is why "пойдём" stays small after the full stop.
TEST(Translate, FillersAreRemovedBeforeTheRequest) {
  struct Case {
    std::string in, cleaned;
  } cases[] = {
      {"КОРОЧЕ, ну давай встретимся", "Давай встретимся"},
      {"Он сказал ну ладно. Ну, пойдём", "Он сказал ну ладно. пойдём"},
      {"Пришёл, ну и ушёл", "Пришёл, и ушёл"},
      {"Гну свою линию", "Гну свою линию"},
      {"в общем я типа пришёл", "Я пришёл"},
      {"это самое, как бы да", "Да"},
      {"типажи и общемировые темы", "Типажи и общемировые темы"},
      {"короче, типа", ""},
  };
  ScriptedComplete ai;
  Settings settings;
  for (const Case& c : cases) {
    ASSERT_TRUE(translate_text(ai.fn(), settings, c.in, "German").ok());
    // Nothing is queued, so each request is answered with "ok" and only the text sent matters.
    EXPECT_EQ(ai.seen.back().user, c.cleaned) << c.in;
  }
  EXPECT_EQ(ai.seen.size(), std::size(cases));  // an empty cleaned text is still sent
}

TEST(Translate, RequestHasTheTranslatorPromptAndPassesErrorsOn) {
  ScriptedComplete ai;
  ai.reply(Result<std::string>(err("Облачный ИИ вернул пустой ответ")));
  Settings settings;
  Result<std::string> r = translate_text(ai.fn(), settings, "Привет", "Russian");
  EXPECT_EQ(r.error(), "Облачный ИИ вернул пустой ответ");
  const SeenRequest& seen = ai.seen.at(0);
  EXPECT_TRUE(seen.system.starts_with(
      "You are a professional translator. Translate the user's message into Russian. Translate "
      "the meaning"));
  EXPECT_TRUE(seen.system.ends_with(
      "line breaks. Output only the translation, nothing else.\n\nExample:\nInput: Короче, я тут "
      "подумал, давай перенесём встречу, а то я вообще не успеваю.\nOutput: I was thinking — "
      "let's reschedule the meeting, I'm really short on time."));
  // This sits between the checked start and end of the prompt, so neither of those checks would
  // notice its loss.
  EXPECT_NE(seen.system.find("(e.g. Russian \"бомба получилась\" → \"it turned out amazing\")"),
            std::string::npos);
  EXPECT_EQ(seen.max_tokens, 256u);
  EXPECT_EQ(seen.temperature, 0.2);
  EXPECT_EQ(seen.task, AiTask::Translation);
}

// The dash "—" takes three bytes in UTF-8 and has to go as a whole. Marks inside the reply stay,
// like the hyphen in "что-то", and a reply of marks alone becomes empty.
TEST(Rewrite, ReplyPunctuationIsTrimmedAtBothEndsOnly) {
  EXPECT_EQ(trim_reply_punctuation(" —, слово."), "слово");
  EXPECT_EQ(trim_reply_punctuation("- что-то: ;"), "что-то");
  EXPECT_EQ(trim_reply_punctuation(".,—"), "");
  EXPECT_EQ(trim_reply_punctuation("a — b"), "a — b");
}

}  // namespace
}  // namespace morvane::test
