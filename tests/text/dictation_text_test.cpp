/*
 * Runs whole utterances through process_dictation_text and checks the resulting text and the send
 * and undo flags. The fixture holds one Settings object and a simulated spell checker; a test
 * changes a setting and calls process again to see the effect. The cases cover spoken commands,
 * line breaks, filler removal, and the order of the dictionary and ё steps.
 */
#include <gtest/gtest.h>

#include "platform/sim/spell_checker.h"
#include "text/dictation_text.h"
#include "text/spell.h"

namespace morvane {
namespace {

class DictationText : public ::testing::Test {
 protected:
  void SetUp() override {
    // With both switches off, only the rules a test passes in can replace words, so the built-in
    // glossary cannot disturb the expected texts.
    settings.smart_dictionary = false;
    settings.builtin_glossary = false;
  }

  ProcessedText process(std::string_view text, std::vector<Replacement> dictionary = {}) {
    return process_dictation_text(text, settings, dictionary, spell);
  }

  Settings settings;
  sim::SimSpellChecker spell;
};

TEST_F(DictationText, UndoAndSendCommands) {
  struct Case {
    const char* text;
    bool commands_on;
    const char* expected;
    bool send;
    bool undo;
  };
  // Undo counts only when it is the entire utterance. Send counts as the last whole word, and the
  // comma before it goes too: "Привет, отправь." leaves "Привет".
  for (const Case& c : std::initializer_list<Case>{
           {"Отмена.", true, "", false, true},
           {"undo that", true, "", false, true},
           {"Отмена.", false, "Отмена.", false, false},
           {"отмени последнее слово", true, "Отмени последнее слово", false, false},
           {"Привет, отправь.", true, "Привет", true, false},
           {"Привет, отправь.", false, "Привет, отправь.", false, false},
           {"Отправь.", true, "", true, false},
           {"отправь письмо маме", true, "Отправь письмо маме", false, false},
           {"привет переотправь", true, "Привет переотправь", false, false},
       }) {
    settings.cmd_undo = settings.cmd_send = c.commands_on;
    ProcessedText out = process(c.text);
    EXPECT_EQ(out.text, c.expected) << c.text;
    EXPECT_EQ(out.send, c.send) << c.text;
    EXPECT_EQ(out.undo, c.undo) << c.text;
  }
}

TEST_F(DictationText, SpokenLineBreaks) {
  EXPECT_EQ(process("привет новая строка").text, "Привет\n");
  EXPECT_EQ(process("первая строка новая строка вторая").text, "Первая строка\nВторая");
  // The period before the command and the comma after it disappear along with it, and the next
  // word gets a capital.
  EXPECT_EQ(process("раз. Новый абзац, два").text, "Раз\n\nДва");
  settings.cmd_new_line = false;
  EXPECT_EQ(process("первая новая строка").text, "Первая новая строка");
}

TEST_F(DictationText, FillerSoundsAndFillerWords) {
  EXPECT_EQ(process("Ну это ммм хорошо").text, "Ну это хорошо");
  // "эмоция" begins like a filler sound but survives, because sounds are removed only as whole
  // words.
  EXPECT_EQ(process("эмоция").text, "Эмоция");
  settings.remove_sounds = false;
  EXPECT_EQ(process("Ну это ммм хорошо").text, "Ну это ммм хорошо");

  settings.remove_parasites = true;
  settings.parasite_words = "ну, как бы";
  EXPECT_EQ(process("Ну, как бы, я пришёл").text, "Я пришёл");
  // Each word matches literally, never as a pattern.
  settings.parasite_words = "c++, a.b";
  EXPECT_EQ(process("пишу на c++ и ccc и axb").text, "Пишу на и ccc и axb");
  // A list with no real words must match nothing; the text is then only capitalised.
  for (const char* empty : {"", " , ,, "}) {
    settings.parasite_words = empty;
    EXPECT_EQ(process("ну ладно").text, "Ну ладно") << empty;
  }
}

TEST_F(DictationText, DictionaryComesFirstAndYoLast) {
  // The dictionary's output can itself be a command.
  EXPECT_TRUE(process("готово", {{"готово", "отправь"}}).send);
  // "все" stays, since it is a word in its own right beside "всё", while "елка" below has only one
  // reading.
  EXPECT_EQ(process("ещё все было", {}).text, "Ещё все было");
  EXPECT_EQ(process("елка", {}).text, "Ёлка");
  settings.yo_restore = false;
  EXPECT_EQ(process("елка", {}).text, "Елка");
}

}  // namespace
}  // namespace morvane
