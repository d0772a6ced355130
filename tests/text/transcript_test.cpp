/*
 * Checks the clean-up of recognized speech as plain text in, plain text out. One function strips
 * noise marks, subtitle credits and invented closing phrases, another drops sentences said twice
 * in a row, and two small ones trim the edges of a string. Most cases sit in tables of input and
 * expected text, and many expect the text unchanged, which guards real speech from being cut.
 */
#include <gtest/gtest.h>

#include "text/transcript.h"

namespace morvane {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

// Closing phrases are removed from the end backwards, so two in a row both go, while "Спасибо за
// внимание." stays when real speech follows it. A single line break inside a sentence survives,
// but one after a sentence's end, or a double one, becomes a space.
TEST(CleanTranscript, RemovesNoiseCreditsAndTrailingHallucinations) {
  for (const Case& c : std::initializer_list<Case>{
           {"[музыка] Привет, как дела?", "Привет, как дела?"},
           {"Текст (Аплодисменты) дальше", "Текст дальше"},
           {"♪♪ ля-ля ♪", "ля-ля"},
           {"(смеется) Привет", "(смеется) Привет"},  // the stem "смех" is not in "смеется"
           {"Привет (MUSIC playing) пока", "Привет пока"},
           {"Привет. Спасибо за просмотр!", "Привет."},
           {"Привет. Спасибо за просмотр! Подписывайтесь на наш канал.", "Привет."},
           {"Спасибо за внимание. Итак, начнём.", "Спасибо за внимание. Итак, начнём."},
           {"Продолжение следует...", ""},
           {"Thank you.", ""},
           {"…", ""},
           {"Мы закончили. Редактор субтитров А.Семкин Корректор А.Егорова", "Мы закончили."},
           {"Мы закончили. Корректор Иванова", "Мы закончили."},
           {"Редактор субтитров А.Семкин", "Редактор субтитров А. Семкин"},
           {"Корректор Иванова", ""},
           {"  много   пробелов  ", "много пробелов"},
           {"два\nслова", "два\nслова"},
           {"два\n\nслова", "два слова"},
           {"Конец.\nНачало", "Конец. Начало"},
           {"!!!", ""},
           {"[шум]", ""},
           {"♪", ""},
           {"2", "2"},
           {"3.14 и 2.5.", "3.14 и 2.5."},
           {"Редактор А.Семкин", "Редактор А. Семкин"},
           {"", ""},
           {"   ", ""},
           {"Ок. Субтитры от TitrMaster", "Ок."},
           {"Ок. Субтитры для subvolunteers", "Ок."},
           {"Ок. titrmaster", "Ок."},
           {"Hola. Gracias por ver el vídeo", "Hola."},
           {"Danke. Untertitel im Auftrag des ZDF, 2021", "Danke."},
           {"你好。谢谢观看", "你好。"},
           {"Привет. Всем пока! Ещё одно", "Привет. Всем пока! Ещё одно"},
       }) {
    EXPECT_EQ(clean_transcript(c.text), c.expected) << c.text;
  }
}

TEST(CleanTranscript, CreditTailIsCutOnlyWithinEightyCharacters) {
  // What follows the word "Корректор" is 75 characters but 86 bytes in UTF-8, so this passes only
  // if the limit counts characters. The whole tail goes, "Дальше текст" included.
  std::string near = "Готово. Корректор " + std::string(60, 'x') + ". Дальше текст";
  EXPECT_EQ(clean_transcript(near), "Готово.");
  // Over 80 characters after the phrase: not cut; the credit sentence is no longer last.
  std::string far = "Готово. Корректор Иванова. " + std::string(80, 'x') + ".";
  EXPECT_EQ(clean_transcript(far), far);
}

// Sentences are compared without case or closing punctuation, and only with the one just before: a
// repeat after "Другое." stays. The first copy is kept with its own punctuation. The dots in
// "3.14" and "2.5" do not split a sentence.
TEST(DropRepeatedSentences, DropsRepeatsOfThreeWordsOrMore) {
  for (const Case& c : std::initializer_list<Case>{
           {"Я иду домой. Я иду домой. Я иду домой.", "Я иду домой."},
           {"Я иду домой! я иду домой", "Я иду домой!"},
           {"Да. Да. Да.", "Да. Да. Да."},
           {"Один два три. Другое. Один два три.", "Один два три. Другое. Один два три."},
           {"Мы пришли.\nМы пришли сюда.", "Мы пришли. Мы пришли сюда."},
           {"3.14 и 2.5.", "3.14 и 2.5."},
           {"", ""},
       }) {
    EXPECT_EQ(drop_repeated_sentences(c.text), c.expected) << c.text;
  }
}

TEST(TrimFunctions, StripEdges) {
  EXPECT_EQ(trim_edge_punct("«Привет!»"), "Привет");
  EXPECT_EQ(trim_edge_punct(" - текст -- "), "текст");
  // The tab shields only the left edge; the full stop on the right is still removed.
  EXPECT_EQ(trim_edge_punct("\tтекст."), "\tтекст");  // a tab is not in the set
  EXPECT_EQ(trim_edge_punct("—…»"), "");
  EXPECT_EQ(trim_non_alnum("...ok!!"), "ok");
  EXPECT_EQ(trim_non_alnum("«٣ ёж»"), "٣ ёж");  // digits and letters of any script
  EXPECT_EQ(trim_non_alnum("?!"), "");
}

}  // namespace
}  // namespace morvane
