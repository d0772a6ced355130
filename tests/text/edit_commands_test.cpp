/*
 * Covers spoken corrections to text that was already dictated. parse_edit_command turns an
 * utterance into an EditCommand, or nullopt when it is ordinary speech, and edit_previous_text
 * applies the command to the previous text. A replacement first looks for the literal words,
 * ignoring case, and falls back to words that sound alike. Offsets matter in that search, because
 * lower-casing can move characters to other byte positions.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/spell_checker.h"
#include "text/edit_commands.h"
#include "util/unicode.h"

namespace morvane {
namespace {

using Kind = EditCommand::Kind;

TEST(ParseEditCommand, RecognisesTheSpokenCommands) {
  struct Case {
    const char* utterance;
    std::optional<EditCommand> expected;
  };
  const EditCommand sentence{Kind::DeleteLastSentence};
  const EditCommand word{Kind::DeleteLastWord};
  const EditCommand all{Kind::DeleteAll};
  // The whole utterance has to fit a command, so a trailing "пожалуйста" makes it plain text. The
  // words to find and to insert keep their spoken case, and a replacement with nothing before the
  // connector is refused.
  for (const Case& c : std::initializer_list<Case>{
           {"Удали последнее предложение.", sentence},
           {"удали последнюю фразу", sentence},
           {"delete the last sentence", sentence},
           {"Remove last sentence!", sentence},
           {"Удали последнее предложение пожалуйста", std::nullopt},
           {"Сотри последнее слово.", word},
           {"delete the last word", word},
           {"Удали всё", all},
           {"убери это", all},
           {"delete it", all},
           {"Clear all.", all},
           {"удали  всё", std::nullopt},  // words are separated by exactly one space
           {"Замени кошку на собаку.", EditCommand{Kind::Replace, "кошку", "собаку"}},
           {"Replace foo with Bar", EditCommand{Kind::Replace, "foo", "Bar"}},
           // `from` is the shortest text followed by a connector word.
           {"замени кот на на пса", EditCommand{Kind::Replace, "кот", "на пса"}},
           {"change Ёлку to tree", EditCommand{Kind::Replace, "Ёлку", "tree"}},
           {"замени на собаку", std::nullopt},
           {"Привет, как дела?", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(parse_edit_command(c.utterance), c.expected) << c.utterance;
  }
}

TEST(EditPreviousText, Deletes) {
  sim::SimSpellChecker spell;
  struct Case {
    Kind kind;
    const char* previous;
    const char* expected;
  };
  // A run such as "..." ends one sentence, not three. Deleting a word takes the punctuation after
  // it but keeps the mark before it: "Купи хлеб, молоко." gives "Купи хлеб,". A period inside
  // "example.com" does not split the word. When nothing remains the result is an empty string, not
  // nullopt.
  for (const Case& c : std::initializer_list<Case>{
           {Kind::DeleteLastSentence, "Привет. Как дела?", "Привет."},
           {Kind::DeleteLastSentence, "Один предложение", ""},
           {Kind::DeleteLastSentence, "Подожди... что", "Подожди..."},
           {Kind::DeleteLastSentence, "  Раз! Два? Три…  ", "Раз! Два?"},
           {Kind::DeleteLastSentence, "", ""},
           {Kind::DeleteLastWord, "Купи хлеб, молоко.", "Купи хлеб,"},
           {Kind::DeleteLastWord, "слово", ""},
           {Kind::DeleteLastWord, "Раз два 42!", "Раз два"},
           {Kind::DeleteLastWord, "Привет,  мир ...  ", "Привет,"},
           {Kind::DeleteLastWord, "сайт example.com", "сайт"},
           {Kind::DeleteLastWord, "?!", ""},
           {Kind::DeleteLastWord, "", ""},
           {Kind::DeleteAll, "Всё, что было.", ""},
       }) {
    EXPECT_EQ(edit_previous_text(EditCommand{c.kind}, c.previous, spell), c.expected) << c.previous;
  }
}

TEST(EditPreviousText, ReplacesTheLastOccurrence) {
  sim::SimSpellChecker spell;
  const EditCommand cat{Kind::Replace, "кошку", "собаку"};
  // The match ignores case but the new word goes in exactly as given, so "собаку" stays lower-case
  // at the start of the sentence.
  EXPECT_EQ(edit_previous_text(cat, "Кошку кормили. Кошку любят.", spell),
            "Кошку кормили. собаку любят.");
  EXPECT_EQ(edit_previous_text(EditCommand{Kind::Replace, "КОТ", "Пёс"}, "кот спит", spell),
            "Пёс спит");
  // nullopt means nothing matched, which a caller can tell apart from an edit that leaves empty
  // text.
  EXPECT_EQ(
      edit_previous_text(EditCommand{Kind::Replace, "жираф", "слон"}, "Кошку кормили.", spell),
      std::nullopt);
}

TEST(EditPreviousText, ReplaceFallsBackToTheSound) {
  sim::SimSpellChecker spell;
  spell.add_words("ru-RU", {});
  const EditCommand claude{Kind::Replace, "Claude", "Claude"};
  // "Claude" does not occur literally, so the sound decides; unlike the literal search, this
  // replaces both occurrences.
  EXPECT_EQ(edit_previous_text(claude, "Спроси клод об этом, клод знает.", spell),
            "Спроси Claude об этом, Claude знает.");
  EXPECT_EQ(edit_previous_text(EditCommand{Kind::Replace, "фигма", "Figma"}, "Открой фигму сейчас.",
                               spell),
            "Открой Figma сейчас.");
}

TEST(EditPreviousText, ReplaceNeverCutsInsideACharacter) {
  sim::SimSpellChecker spell;
  // "Ω" (U+2126) shrinks by a byte when lower-cased and "İ" grows by one, so the lower-cased text
  // has the same byte length while "кот" sits one byte earlier in it.
  const std::string previous = "\u2126 кот \u0130";
  // Guards the premise that comparing sizes cannot reveal the shift. "кот" starts at byte 4 here
  // but at byte 3 in the lower-cased copy, and cutting six bytes from 3 would split the "т".
  ASSERT_EQ(to_lower(previous).size(), previous.size());
  auto result = edit_previous_text(EditCommand{Kind::Replace, "кот", "пёс"}, previous, spell);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "\u2126 пёс \u0130");
  EXPECT_TRUE(is_valid_utf8(*result));
}

TEST(EditTrimming, RemovesOnlyTheListedCharacters) {
  // The three helpers differ in reach: this one trims both ends, the next leaves the start alone
  // and keeps a comma, and trim_sentence_end stops at a trailing space, so "…Да. " loses only its
  // leading mark.
  EXPECT_EQ(trim_space_and_punct(" ,.!?Да, нет?!. "), "Да, нет");
  EXPECT_EQ(trim_space_and_punct("\tДа\t"), "\tДа\t");
  EXPECT_EQ(trim_space_and_end_punct(", Да, "), ", Да,");
  // The leading "…" goes, while the final space shields the period before it.
  EXPECT_EQ(trim_sentence_end("…Да. "), "Да. ");
  EXPECT_EQ(trim_sentence_end("Ну…?!"), "Ну");
}

}  // namespace
}  // namespace morvane
