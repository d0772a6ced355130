#include <gtest/gtest.h>

#include "util/json_read.h"

namespace morvane {
namespace {

TEST(JsonRead, AcceptsOnlyStrictFileText) {
  struct Case {
    std::string text;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{
           {"{\"a\":1}", true},
           {"{\"a\":1}\n \r\t", true},
           {"{\"a\":1} x", false},
           {"\xEF\xBB\xBF{\"a\":1}", false},
           {"{\"a\":\"\xC3\x28\"}", false},  // invalid UTF-8 inside a string
           {"{\"a\":1,\"a\":2}", false},
           {"{\"o\":{\"k\":1,\"k\":2}}", false},
           {"[{\"k\":1},{\"k\":2}]", true},  // the same key in sibling objects is fine
           {"", false},
           {std::string("{\"a\":1}\0{\"b\":2}", 15), false},  // a NUL once ended the text
           {std::string("{\"a\":1}\0", 8), false},
           {std::string("{\"a\":\"x\0y\"}", 11), false},  // a raw control character
       }) {
    EXPECT_EQ(parse_json(c.text).ok(), c.ok) << c.text;
  }
}

TEST(JsonRead, DuplicateKeyIsNamed) {
  auto r = parse_json(R"({"language":"en","speech_lang":"de","speech_lang":"x"})");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("duplicate key `speech_lang`"), std::string::npos);
  EXPECT_TRUE(parse_json(R"({"a":1,"a":2})", {.reject_duplicate_keys = false}).ok());
}

TEST(JsonRead, DuplicateKeysOnlyCountInTheOutermostObjectsOfUserFiles) {
  for (auto [text, ok] : std::initializer_list<std::pair<const char*, bool>>{
           {R"({"a":1,"a":2})", false},
           {R"({"a":{"k":1,"k":2}})", true},
           {R"([{"a":1,"a":2}])", false},
           {R"([{"a":[{"k":1,"k":2}]}])", true},
       }) {
    EXPECT_EQ(parse_json(text, kUserFileReading).ok(), ok) << text;
  }
}

std::string nested(const std::string& open, const std::string& close, size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// A value nested far deeper than any the program writes is refused before anything is built,
// so no recursive copy of it can exhaust the stack.
TEST(JsonRead, RefusesValuesNestedTooDeep) {
  EXPECT_TRUE(parse_json(nested("[", "]", 256)).ok());
  for (const std::string& text :
       {nested("[", "]", 257), nested("[", "]", 100000), nested("{\"a\":", "}", 100000),
        nested("[{\"k\":", "}]", 50000), nested("[", "", 100000)}) {
    auto r = parse_json(R"({"id":1,"args":)" + text + "}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "JSON value nested deeper than 256 levels");
  }
  EXPECT_TRUE(parse_json(nested("[", "]", 1000), {.max_depth = 1000}).ok());
}

// A server's answer: the depth limit holds, a key written twice and a byte-order mark are
// taken as other JSON clients take them, and the members come sorted.
TEST(JsonRead, ServerRepliesKeepTheDepthLimit) {
  auto r = parse_json_sorted("\xEF\xBB\xBF{\"b\":1,\"a\":2,\"a\":3}", kServerReplyReading);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), R"({"a":3,"b":1})");
  auto deep = parse_json_sorted(nested("[", "]", 100000), kServerReplyReading);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "JSON value nested deeper than 256 levels");
  EXPECT_FALSE(parse_json_sorted("not json", kServerReplyReading).ok());
}

TEST(JsonRead, KeepsNumberKinds) {
  auto r = parse_json(R"([-1, 7, 7.0])");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE((*r)[0].is_number_integer() && !(*r)[0].is_number_unsigned());
  EXPECT_TRUE((*r)[1].is_number_unsigned());
  EXPECT_TRUE((*r)[2].is_number_float());
}

}  // namespace
}  // namespace morvane
