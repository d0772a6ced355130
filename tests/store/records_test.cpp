/*
 * Checks how history entries, replacements, snippets and app rules are decoded from JSON and
 * written back. Most cases pass through read_then_write, which turns either outcome into one
 * string, so a table row can expect the written record or the exact error text. The records accept
 * an object with named fields or an array with the fields by position, and are written as objects
 * in a fixed field order.
 */
#include <gtest/gtest.h>

#include "store/app_rule.h"
#include "store/records.h"
#include "util/json_read.h"

namespace morvane {
namespace {

// The text must be valid JSON, because the parse result is unwrapped unchecked.
Json json(std::string_view text) {
  return parse_json(text).value();
}

// Decodes as a command argument (sorted keys) and gives the written compact form or the error.
template <class Decode, class Write>
std::string read_then_write(std::string_view input, Decode decode, Write write) {
  auto r = decode(json(input), KeyOrder::sorted);
  // The "error: " prefix keeps a failure from being mistaken for written JSON.
  if (!r) return "error: " + r.error();
  JsonWriter w(JsonStyle::compact);
  write(w, *r);
  return w.take();
}

// Array elements stand for date, text, seconds, source and title. Three are enough, as source
// falls back to "dictation" and title is left out; two are too few and six too many. In object
// form an unknown key such as "x" is skipped, and null is accepted for the title but not for the
// source.
TEST(EntryRecord, ReadsObjectsAndArraysAndWritesFieldOrder) {
  struct Case {
    std::string_view input, result;
  } cases[] = {
      {R"({"text":"a","seconds":1,"date":5})",
       R"({"date":5,"text":"a","seconds":1.0,"source":"dictation"})"},
      {R"({"date":5,"text":"a","seconds":0.6,"source":"note","title":null})",
       R"({"date":5,"text":"a","seconds":0.6,"source":"note"})"},
      {R"({"date":-5,"text":"a","seconds":0,"source":"file","title":"T","x":[1]})",
       R"({"date":-5,"text":"a","seconds":0.0,"source":"file","title":"T"})"},
      {R"([5,"a",2.5])", R"({"date":5,"text":"a","seconds":2.5,"source":"dictation"})"},
      {R"([5,"a",2.5,"link","T"])",
       R"({"date":5,"text":"a","seconds":2.5,"source":"link","title":"T"})"},
      {R"([5,"a",2.5,"link","T",1])", "error: invalid length 6, expected fewer elements in array"},
      {R"([5,"a"])", "error: invalid length 2, expected struct Entry with 5 elements"},
      {R"({"date":5,"seconds":1})", "error: missing field `text`"},
      {R"({"date":"5","text":"a","seconds":1})", "error: invalid type: string \"5\", expected i64"},
      {R"({"date":5,"text":"a","seconds":1,"source":null})",
       "error: invalid type: null, expected a string"},
      {R"({"date":5,"text":"a","seconds":1,"title":3})",
       "error: invalid type: integer `3`, expected a string"},
      {"7", "error: invalid type: integer `7`, expected struct Entry"},
  };
  for (const Case& c : cases) {
    // The input is printed on a mismatch to identify the row, and the remaining rows still run.
    EXPECT_EQ(read_then_write(c.input, decode_entry, write_entry), c.result) << c.input;
  }
}

// Both fields are required in either form. Input order does not matter: "to" before "from" is
// still written with "from" first, and the unknown "note" is dropped.
TEST(LibraryRecords, ReplacementAndSnippetForms) {
  struct Case {
    std::string_view input, result;
  } cases[] = {
      {R"({"to":"B","from":"a","note":1})", R"({"from":"a","to":"B"})"},
      {R"(["a","B"])", R"({"from":"a","to":"B"})"},
      {R"(["a","B","c"])", "error: invalid length 3, expected fewer elements in array"},
      {R"(["a"])", "error: invalid length 1, expected struct Replacement with 2 elements"},
      {R"({"from":"a"})", "error: missing field `to`"},
      {R"({"from":1,"to":"b"})", "error: invalid type: integer `1`, expected a string"},
      {R"("a")", "error: invalid type: string \"a\", expected struct Replacement"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_then_write(c.input, decode_replacement, write_replacement), c.result) << c.input;
  }
  // The snippet cases use Cyrillic text, which must come back as plain UTF-8 and not as escapes.
  EXPECT_EQ(read_then_write(R"({"trigger":"подпись"})", decode_snippet, write_snippet),
            "error: missing field `text`");
  EXPECT_EQ(read_then_write(R"({"text":"С уважением","trigger":"подпись"})", decode_snippet,
                            write_snippet),
            R"({"trigger":"подпись","text":"С уважением"})");
  // One bad element fails the whole list: the first pair is good, but the second lacks "to", and
  // its error is returned as it is.
  EXPECT_EQ(decode_replacements(json(R"([["a","b"],{"from":"c"}])"), KeyOrder::sorted).error(),
            "missing field `to`");
  // An empty object does not pass for an empty list.
  EXPECT_EQ(decode_snippets(json("{}"), KeyOrder::sorted).error(),
            "invalid type: map, expected a sequence");
}

// Only exe and name are required. The two flags default to true and the two strings to empty, so
// ["a.exe","A",false] changes lowercase_start alone. A default stands in for an absent field, not
// for a null one, and the number 1 is not taken as true.
TEST(AppRuleRecord, RequiredNamesDefaultsAndLimits) {
  struct Case {
    std::string_view input, result;
  } cases[] = {
      {R"({"name":"Notepad","exe":"notepad.exe"})",
       R"({"exe":"notepad.exe","name":"Notepad","lowercase_start":true,)"
       R"("no_trailing_period":true,"language":"","mode":""})"},
      {R"(["a.exe","A",false])",
       R"({"exe":"a.exe","name":"A","lowercase_start":false,"no_trailing_period":true,)"
       R"("language":"","mode":""})"},
      {R"(["a.exe","A",false,false,"en","code"])",
       R"({"exe":"a.exe","name":"A","lowercase_start":false,"no_trailing_period":false,)"
       R"("language":"en","mode":"code"})"},
      {R"(["a.exe","A",false,false,"en","code",1])",
       "error: invalid length 7, expected fewer elements in array"},
      {R"(["a.exe"])", "error: invalid length 1, expected struct AppRule with 6 elements"},
      {R"({"exe":"a.exe"})", "error: missing field `name`"},
      {R"({"exe":"a.exe","name":"A","language":null})",
       "error: invalid type: null, expected a string"},
      {R"({"exe":"a.exe","name":"A","lowercase_start":1})",
       "error: invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_then_write(c.input, decode_app_rule, serialize_app_rule), c.result) << c.input;
  }
}

}  // namespace
}  // namespace morvane
