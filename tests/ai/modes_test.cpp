/*
 * Pins what the mode functions return: titles by id, instructions built for a local or a cloud
 * model, and the language name or script chosen for a code or a text. Most expectations spell out
 * the wording or its exact length, so a changed prompt or default guide has to be changed here
 * too. The tests share no state and can run in any order.
 */
#include "ai/modes.h"

#include <gtest/gtest.h>

#include "ai/ai_request.h"

namespace morvane::test {
namespace {

TEST(Modes, TitlesComparedExactly) {
  // An id that matches no mode, the empty one included, falls back to this title.
  EXPECT_EQ(mode_title(""), "Обычный");
  EXPECT_EQ(mode_title("Plain"), "Обычный");
  EXPECT_EQ(mode_title("nope"), "Обычный");
  EXPECT_EQ(mode_title("code"), "Код");
  EXPECT_EQ(mode_title("email"), "Письмо");
}

TEST(Modes, InstructionsAndMediaGuides) {
  GeneratorGuide guide{"Kling", {}, "short guide", std::nullopt};
  for (bool cloud : {false, true}) {
    // A guide is passed in to show that these modes ignore it, whichever model is used.
    EXPECT_EQ(mode_instruction("plain", &guide, cloud), "");
    EXPECT_EQ(mode_instruction("code", &guide, cloud), "");
    EXPECT_EQ(mode_instruction("other", nullptr, cloud), "");
  }
  const std::string suffix =
      "Keep every fact, name, number and date the user said. Do not invent anything. Output only "
      "the result, no comments, no reasoning.";
  EXPECT_EQ(suffix.size(), 128u);
  std::string tasks = mode_instruction("tasks", nullptr, true);
  EXPECT_EQ(tasks,
            "Convert the dictated text into a concise to-do list in the same language. One task "
            "per line, each line starts with \"- \". Mention who and when if the user said it. " +
                suffix);

  // The guide has no cloud text yet, so even a cloud request falls back to the short one.
  std::string media = mode_instruction("promptMedia", &guide, true);
  EXPECT_TRUE(media.ends_with(suffix +
                              "\n\nFollow these rules for Kling. Where they define the output "
                              "format, they take priority:\nshort guide"));
  guide.cloud_guide = "long guide";
  EXPECT_TRUE(mode_instruction("promptMedia", &guide, true).ends_with("priority:\nlong guide"));
  EXPECT_TRUE(mode_instruction("promptMedia", &guide, false)
                  .ends_with("\n\nFollow this guide for Kling:\nshort guide"));

  std::string local = mode_instruction("promptMedia", nullptr, false);
  size_t at = local.find("\n\nFollow this guide:\n");
  ASSERT_NE(at, std::string::npos);
  // 21 is the length of the heading searched for: two line breaks, 18 characters and a last break.
  // The rest is the guide alone, in bytes.
  EXPECT_EQ(local.size() - at - 21, 373u);  // the local default guide
  std::string cloud = mode_instruction("promptMedia", nullptr, true);
  at = cloud.find("take priority:\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(cloud.size() - at - 15, 803u);  // the cloud default guide
  EXPECT_EQ(cloud.find("Follow these rules for"), std::string::npos);
}

TEST(Modes, LanguageNamesAndScripts) {
  for (auto code : {"en", "th", "deu", ""}) EXPECT_EQ(english_language_name(code), "English");
  EXPECT_EQ(english_language_name("ru"), "Russian");

  // The language subtag decides, not the script subtag: sr-Latn still gives cyrillic.
  struct {
    std::string_view code, script;
  } languages[] = {{"zh-Hans", "han"}, {"pt-BR", "latin"}, {"sr-Latn", "cyrillic"},
                   {"auto", "latin"},  {"ja", "kana"},     {"ko-KR", "hangul"}};
  for (const auto& c : languages) EXPECT_EQ(language_script(c.code), c.script) << c.code;

  // Two kana among 12 characters make a text kana, while two among 13 leave it han, so the switch
  // lies between those shares. Between alphabets the larger count wins and a tie goes to latin:
  // abcабв has three of each, abабв two against three. A text without letters is latin too.
  std::string ten_han = "日本語日本語日本語日";
  struct {
    std::string text;
    std::string_view script;
  } texts[] = {{ten_han + "です", "kana"}, {ten_han + "本です", "han"},
               {"abcабв", "latin"},        {"abабв", "cyrillic"},
               {"한국어 text", "latin"},   {"한국어 ok", "hangul"},
               {"123 !?", "latin"},        {"", "latin"},
               {"Ça été", "latin"}};
  for (const auto& c : texts) EXPECT_EQ(dominant_script(c.text), c.script) << c.text;
}

}  // namespace
}  // namespace morvane::test
