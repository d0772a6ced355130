#include "ai/apply_mode.h"

#include <gtest/gtest.h>

#include "ai/modes.h"
#include "ai/scripted_complete.h"
#include "text/lists.h"
#include "util/i18n.h"

namespace morvane::test {
namespace {

class ApplyMode : public ::testing::Test {
 protected:
  ModeResult run(std::string_view text) {
    ModeContext context{
        ai_.fn(), [this](AiTask) { return cloud_; }, [this](AiTask) { return available_; },
        [this](std::string_view busy) { working_.emplace_back(busy); }, prompt_once_};
    return apply_dictation_mode(context, text, settings_, snippets_);
  }

  ScriptedComplete ai_;
  Settings settings_;
  std::vector<Snippet> snippets_;
  std::vector<std::string> working_;
  bool available_ = true, cloud_ = false, prompt_once_ = false;
};

TEST_F(ApplyMode, SnippetComesFirst) {
  snippets_ = {{"моя подпись", "С уважением, Иван"}};
  settings_.dictation_mode = "promptMedia";
  ModeResult r = run("моя подпись");
  EXPECT_EQ(r.text, "С уважением, Иван");
  EXPECT_FALSE(r.notice);
  EXPECT_TRUE(ai_.seen.empty());
}

TEST_F(ApplyMode, SpokenTranslationWithAndWithoutAi) {
  ai_.reply(std::string("Danke für die Hilfe"));
  ModeResult r = run("переведи на немецкий: спасибо за помощь списком");
  EXPECT_EQ(r.text, "Danke für die Hilfe");
  EXPECT_FALSE(r.notice);
  EXPECT_EQ(ai_.seen.at(0).task, AiTask::Translation);
  EXPECT_EQ(ai_.seen[0].user, "Спасибо за помощь списком");  // no list handling
  EXPECT_EQ(working_, std::vector<std::string>{"Перевожу…"});

  available_ = false;
  r = run("переведи на немецкий: спасибо за помощь");
  EXPECT_EQ(r.text, "Спасибо за помощь");
  EXPECT_EQ(r.notice, std::string(kTranslateNeedsAi));
  EXPECT_EQ(ai_.seen.size(), 1u);
  EXPECT_EQ(working_.size(), 1u);  // no busy text without AI
}

TEST_F(ApplyMode, ModesToneAndLists) {
  settings_.dictation_mode = "code";
  ai_.reply(std::string("ok"));
  run("сделай вежливо: скинь отчёт до пятницы пожалуйста");
  EXPECT_EQ(ai_.seen.at(0).task, AiTask::Modes);
  EXPECT_TRUE(ai_.seen[0].user.starts_with(
      "Instruction: Rewrite politely and respectfully.\n\nText:\nСкинь отчёт"));

  settings_.dictation_mode = "plain";
  ModeResult plain = run("купить хлеб, купить молоко списком");
  EXPECT_EQ(plain.text, format_as_list("купить хлеб, купить молоко", false));
  EXPECT_EQ(ai_.seen.size(), 1u);

  settings_.dictation_mode = "tasks";
  run("купить хлеб, купить молоко нумерованным списком");
  EXPECT_EQ(ai_.seen.at(1).user, "Instruction: " + mode_instruction("tasks", nullptr, false) +
                                     "\n\nFormat the result as a numbered list.\n\nText:\n"
                                     "купить хлеб, купить молоко");

  settings_.dictation_mode = "code";
  prompt_once_ = true;
  run("объясни мне рекурсию");
  EXPECT_EQ(ai_.seen.at(2).task, AiTask::Prompts);
  EXPECT_TRUE(ai_.seen[2].user.starts_with("Instruction: " +
                                           mode_instruction("promptChat", nullptr, false)));
}

TEST_F(ApplyMode, RepliesErrorsAndMissingAi) {
  settings_.dictation_mode = "message";
  available_ = false;
  ModeResult r = run("Письмом: Иван, встреча переносится на завтра");
  EXPECT_EQ(r.text, "Иван, встреча переносится на завтра");
  EXPECT_EQ(r.notice,
            "Режим «Письмо» работает с ИИ: скачайте модель в «ИИ и модели» или "
            "подключите «Облачный ИИ»");
  EXPECT_TRUE(working_.empty());
  // In another language the whole notice, the mode's title included, is translated.
  {
    const InterfaceLanguage english("en");
    EXPECT_EQ(run("Письмом: Иван").notice,
              "The “Email” mode uses AI: download a model in “AI & models” or connect “Cloud AI”");
  }

  available_ = true;
  ai_.reply(std::string(" \n "));
  r = run("привет как дела");
  EXPECT_EQ(r.text, "привет как дела");
  EXPECT_FALSE(r.notice);

  ai_ = {};
  ai_.reply(Result<std::string>(err("Облачный ИИ вернул пустой ответ")));
  r = run("привет как дела");
  EXPECT_EQ(r.text, "привет как дела");
  EXPECT_EQ(r.notice, "Облачный ИИ вернул пустой ответ");
}

TEST_F(ApplyMode, MediaPromptStripsTheGeneratorAndUsesItsGuide) {
  settings_.dictation_mode = "promptMedia";
  run("Напиши промт для Kling: девушка идёт по пляжу");
  const SeenRequest& seen = ai_.seen.at(0);
  EXPECT_TRUE(seen.user.ends_with("\n\nText:\nдевушка идёт по пляжу"));
  EXPECT_NE(seen.user.find("Follow this guide for Kling:\n- English."), std::string::npos);
  EXPECT_EQ(working_, std::vector<std::string>{"Пишу промт…"});
}

}  // namespace
}  // namespace morvane::test
