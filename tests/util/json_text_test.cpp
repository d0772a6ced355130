/*
 * Pins the exact text that JsonWriter, append_json_string, the float formatters and to_json_text
 * produce. The writer is driven by chained begin, key, value and end calls, and its text is read
 * once the outermost object or array is closed. One test also passes the written text to
 * parse_json and json_from_exact_text, which ties the writer and the readers to the same format.
 */
#include <gtest/gtest.h>

#include "util/json_read.h"
#include "util/json_text.h"

namespace morvane {
namespace {

// Members come out in call order (b, a, s), and an empty array stays on one line as [].
TEST(JsonTextForm, PrettyObjectWithEmptyArrayAndEscapes) {
  JsonWriter w(JsonStyle::pretty);
  w.begin_object();
  w.key("b").f32(1.0f);
  w.key("a").begin_array().end_array();
  w.key("s").string("x/\"ё\n");
  w.end_object();
  EXPECT_EQ(w.text(), "{\n  \"b\": 1.0,\n  \"a\": [],\n  \"s\": \"x/\\\"ё\\n\"\n}");
}

TEST(JsonTextForm, ListOfObjectsIndentsElementsAndMembers) {
  JsonWriter w(JsonStyle::pretty);
  w.begin_array();
  for (int i = 0; i < 2; ++i) {
    w.begin_object().key("from").string("a").key("n").integer(-i).end_object();
  }
  w.end_array();
  EXPECT_EQ(w.text(),
            "[\n  {\n    \"from\": \"a\",\n    \"n\": 0\n  },\n  {\n    \"from\": \"a\",\n"
            "    \"n\": -1\n  }\n]");
}

TEST(JsonTextForm, CompactHasNoWhitespace) {
  JsonWriter w(JsonStyle::compact);
  w.begin_object().key("a").begin_array().boolean(true).null().end_array();
  w.key("b").begin_object().end_object().end_object();
  EXPECT_EQ(w.text(), "{\"a\":[true,null],\"b\":{}}");
}

TEST(JsonTextForm, EscapesOnlyWhatJsonRequires) {
  std::string out;
  append_json_string(out, "\\ \b\f\r\t \x01 \x1f /й");
  EXPECT_EQ(out, "\"\\\\ \\b\\f\\r\\t \\u0001 \\u001f /й\"");
}

// No text we write can make a file our own reader refuses: ill-formed bytes go out as U+FFFD.
TEST(JsonTextForm, IllFormedUtf8IsWrittenAsReplacementCharacters) {
  JsonWriter w(JsonStyle::compact);
  // 0xFF never occurs in UTF-8, and neither 0xC7 nor 0xE0 is followed by a continuation byte here,
  // so each of the three becomes its own U+FFFD, in the key as well as in the value.
  w.begin_object().key("k\xFF").string("\xC7\xE0 \"ok\"\n").end_object();
  EXPECT_EQ(w.text(), "{\"k\uFFFD\":\"\uFFFD\uFFFD \\\"ok\\\"\\n\"}");
  Result<nlohmann::ordered_json> back = parse_json(w.text());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ((*back)["k\uFFFD"], "\uFFFD\uFFFD \"ok\"\n");
  EXPECT_EQ(json_from_exact_text(w.text()), *back);
}

TEST(JsonTextForm, FloatsShortestRoundTrip) {
  struct Case {
    float in;
    const char* f32;
  };
  // Whole values keep a ".0" up to 1e12f; from 1e13f the exponent form takes over.
  for (const Case& c : std::initializer_list<Case>{{0.6f, "0.6"},
                                                   {0.7f, "0.7"},
                                                   {1.0f, "1.0"},
                                                   {-3.0f, "-3.0"},
                                                   {0.0f, "0.0"},
                                                   {2.5e-3f, "0.0025"},
                                                   {1e-7f, "1e-7"},
                                                   {1234.5f, "1234.5"},
                                                   {1e12f, "1000000000000.0"},
                                                   {1e13f, "1e13"},
                                                   {1.5e20f, "1.5e20"}}) {
    EXPECT_EQ(format_f32(c.in), c.f32) << c.in;
  }
  // Widening 0.6f to double keeps the float's rounding error, so the shortest digits that identify
  // the double are longer than "0.6".
  EXPECT_EQ(format_f64(0.6f), "0.6000000238418579");
  EXPECT_EQ(format_f64(0.7f), "0.699999988079071");
  EXPECT_EQ(format_f64(0.1), "0.1");
  EXPECT_EQ(format_f64(1e16), "1e16");
  EXPECT_EQ(format_f64(1e15), "1000000000000000.0");
}

TEST(JsonTextForm, ParsedValueKeepsMemberOrder) {
  nlohmann::ordered_json v = nlohmann::ordered_json::parse(R"({"z":1,"a":[1.5,"x"],"m":-2})");
  EXPECT_EQ(to_json_text(v, JsonStyle::compact), R"({"z":1,"a":[1.5,"x"],"m":-2})");
}

}  // namespace
}  // namespace morvane
