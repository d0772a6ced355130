#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "util/regex.h"

namespace morvane {
namespace {

TEST(Regex, ReplaceWithGroupsAndLiterals) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"((\w+)@(\w+))", "a@b c@d", "$2-$1", "b-a d-c"},
           {R"((\d))", "x1y2", "${1}0", "x10y20"},
           {R"(\d)", "a1", "$$", "a$"},
           {R"(\d)", "a1", "cost 5", "acost 5"},
           {R"((?<![\p{L}\p{N}])ну(?![\p{L}\p{N}])[,]?)", "ну, привет нужно", "", " привет нужно"},
           {"x*", "ab", "-", "-a-b-"},  // empty matches advance one character
           {"", "жё", "|", "|ж|ё|"},
       }) {
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern;
    EXPECT_EQ(re->replace_all(c.text, c.replacement), c.expected) << c.pattern;
  }
}

TEST(Regex, CaseInsensitiveFoldsCyrillic) {
  auto re = Regex::compile("привет ёж", {.case_insensitive = true});
  ASSERT_TRUE(re.ok());
  EXPECT_TRUE(re->is_match("ПРИВЕТ ЁЖ"));
  EXPECT_TRUE(must_compile("(?i)мир").is_match("МИР"));
}

TEST(Regex, DollarMatchesOnlyAtTheEnd) {
  Regex re = must_compile(R"(\.$)");
  EXPECT_FALSE(re.is_match("a.\n"));
  EXPECT_TRUE(re.is_match("a."));
}

TEST(Regex, BacktrackingLimitMeansNoMatch) {
  Regex re = must_compile("(a+)+$");
  std::string text(64, 'a');
  text += 'b';
  EXPECT_FALSE(re.find(text).has_value());
  EXPECT_FALSE(re.find_all(text).has_value());
  EXPECT_EQ(re.replace_all(text, "x"), text);
}

TEST(Regex, CompileErrorIsReported) {
  auto re = Regex::compile("(unclosed");
  ASSERT_FALSE(re.ok());
  EXPECT_FALSE(re.error().empty());
}

TEST(Regex, FixedPatternIsBuiltOnceAcrossThreads) {
  std::atomic<int> builds{0};
  FixedRegex fixed([&] {
    builds.fetch_add(1);
    return must_compile(R"(\bслово\b)");
  });
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::atomic<int> matched{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      if (fixed->is_match("одно слово")) matched.fetch_add(1);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(matched.load(), 8);
}

}  // namespace
}  // namespace morvane
