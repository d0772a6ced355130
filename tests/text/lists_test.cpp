/*
 * Checks the two steps that turn dictation into a list. take_list_request cuts a closing request
 * such as "списком" off the text and reports whether numbers were asked for; format_as_list then
 * splits text into items, strips opening markers and capitalises each one.
 */
#include <gtest/gtest.h>

#include <optional>

#include "text/lists.h"

namespace morvane {
namespace {

TEST(TakeListRequest, FindsTheRequestAtTheEnd) {
  struct Case {
    const char* text;
    std::optional<std::string> before;
    bool numbered;
  };
  // The request must be whole words at the very end, so "отправь списком файлы" and "несписком"
  // give nullopt. Punctuation between the text and the request is dropped too. A bare request is
  // still valid and leaves empty text.
  for (const Case& c : std::initializer_list<Case>{
           {"Купить хлеб, молоко, яйца списком", "Купить хлеб, молоко, яйца", false},
           {"Во-первых, позвонить маме. Потом купить хлеб. Пронумеруй",
            "Во-первых, позвонить маме. Потом купить хлеб", true},
           {"Дела — нумерованным списком.", "Дела", true},
           {"Дела в виде списка!  ", "Дела", false},
           {"tasks, as a numbered list", "tasks", true},
           {"Tasks As A List", "Tasks", false},
           {"bullet points", "", false},
           {"Это просто текст", std::nullopt, false},
           {"отправь списком файлы", std::nullopt, false},
           {"несписком", std::nullopt, false},
       }) {
    auto request = take_list_request(c.text);
    // Stops the test on a mismatch, so past the next line both optionals hold a value.
    ASSERT_EQ(request.has_value(), c.before.has_value()) << c.text;
    if (!request) continue;
    EXPECT_EQ(request->text, *c.before) << c.text;
    EXPECT_EQ(request->numbered, c.numbered) << c.text;
  }
}

TEST(FormatAsList, OneItemPerSentenceOrCommaPiece) {
  struct Case {
    const char* text;
    bool numbered;
    const char* expected;
  };
  // Semicolons and line breaks separate items as periods do; commas split only when there is a
  // single sentence. Pieces without words produce no item, so numbering has no gaps.
  for (const Case& c : std::initializer_list<Case>{
           {"Купить хлеб, молоко, яйца", false, "• Купить хлеб\n• Молоко\n• Яйца"},
           {"Во-первых, позвонить маме. Потом купить хлеб", true,
            "1. Позвонить маме\n2. Купить хлеб"},
           // Sentences win over commas; a marker goes only as a whole word.
           {"иногда гулять, бегать. потомки пишут", false,
            "• Иногда гулять, бегать\n• Потомки пишут"},
           {"и ещё, хлеб; Затем молоко\nещё сыр!", true, "1. Хлеб\n2. Молоко\n3. Сыр"},
           {"во-вторых чай, в-третьих кофе.", false, "• Чай\n• Кофе"},
           {"просто дело", true, "1. Просто дело"},
           {"ёлка. юла", false, "• Ёлка\n• Юла"},
           {" ... , . ", false, ""},
           {"", true, ""},
       }) {
    EXPECT_EQ(format_as_list(c.text, c.numbered), c.expected) << c.text;
  }
}

TEST(FormatListItem, NumbersFromThePosition) {
  // Only the opening "потом" is removed; the "ещё" after it becomes the item's text.
  EXPECT_EQ(format_list_item(12, "потом ещё", true), "12. Ещё");
  EXPECT_EQ(format_list_item(1, "и", true), "1. ");
  EXPECT_EQ(format_list_item(3, "ß-ключ", false), "• SS-ключ");  // full upper-case mapping
}

TEST(TrimSpaceDot, RemovesOnlySpacesAndPeriods) {
  EXPECT_EQ(trim_space_dot(" . хлеб.. "), "хлеб");
  EXPECT_EQ(trim_space_dot("\tхлеб!"), "\tхлеб!");
}

}  // namespace
}  // namespace morvane
