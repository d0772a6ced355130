#include <gtest/gtest.h>

#include "util/json_text.h"

namespace morvane {
namespace {

TEST(JsonTextForm, PrettyObjectWithEmptyArrayAndEscapes) {
  JsonWriter w(JsonStyle::pretty);
  w.begin_object();
  w.key("b").f32(1.0f);
  w.key("a").begin_array().end_array();
  w.key("s").string("x/\"ё\n");
  w.end_object();
  EXPECT_EQ(w.text(), "{\n  \"b\": 1.0,\n  \"a\": [],\n  \"s\": \"x/\\\"ё\\n\"\n}");
}

}  // namespace
}  // namespace morvane
