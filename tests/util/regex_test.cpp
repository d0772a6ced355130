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
           // A group the pattern lacks is empty, however large its number; a "$" that names
           // no group stays as written.
           {R"((\d))", "a1", "[$9]", "a[]"},
           {R"((\d))", "a1", "$99999999999999999999999", "a"},
           {R"((\d))", "a1", "${1", "a${1"},
           {R"((\d))", "a1", "$x", "a$x"},
           {R"((?<![\p{L}\p{N}])ну(?![\p{L}\p{N}])[,]?)", "ну, привет нужно", "", " привет нужно"},
           {"x*", "ab", "-", "-a-b-"},  // empty matches advance one character
           {"", "жё", "|", "|ж|ё|"},
       }) {
    auto re = Regex::compile(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern;
    EXPECT_EQ(re->replace_all(c.text, c.replacement), c.expected) << c.pattern;
  }
}

// The spans are find_all's whole matches, empty ones included.
TEST(Regex, SpansAreTheWholeMatchesOfFindAll) {
  for (const char* pattern : {"x*", R"([^.]+\.?\s*)", "ё|$"}) {
    Regex re = must_compile(pattern);
    const std::string text = "ёx. xx.y";
    auto all = re.find_all(text);
    auto spans = re.find_all_spans(text);
    ASSERT_TRUE(all && spans) << pattern;
    ASSERT_EQ(spans->size(), all->size()) << pattern;
    for (size_t i = 0; i < all->size(); ++i) {
      EXPECT_EQ((*spans)[i].begin, (*all)[i].begin()) << pattern;
      EXPECT_EQ((*spans)[i].end, (*all)[i].end()) << pattern;
    }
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
  EXPECT_FALSE(re.find_all_spans(text).has_value());
  EXPECT_EQ(re.replace_all(text, "x"), text);
}

// Patterns run as machine code, and each thread reuses match data of its own: threads matching
// patterns with different numbers of groups at once must each see their own groups, the same as
// one thread alone.
TEST(Regex, JitMatchesOnManyThreadsGiveTheirOwnGroups) {
  struct Case {
    Regex re;
    std::string text, expected;
  };
  std::vector<Case> cases;
  cases.push_back(
      {must_compile(R"((\w+)@(\w+)\.(\w+))"), "mail anna@host.org now", "org.host.anna"});
  cases.push_back({must_compile(R"((\d+))"), "a 12 b 345", "12|345"});
  cases.push_back({must_compile(R"(ё(ж)?)", {.case_insensitive = true}), "ЁЖ ё", "Ж|"});
  for (const Case& c : cases) EXPECT_TRUE(c.re.jit_compiled()) << c.re.pattern();
  // Each match's groups from the last to the first, joined by "."; the matches joined by "|".
  auto render = [](const Case& c) {
    std::string out;
    auto all = c.re.find_all(c.text);
    for (const RegexMatch& m : all.value_or(std::vector<RegexMatch>{})) {
      if (!out.empty()) out += "|";
      for (size_t g = m.groups.size() - 1; g >= 1; --g) {
        out += std::string(m.group(c.text, g)) + (g > 1 ? "." : "");
      }
    }
    return out;
  };
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const Case& c = cases[(t + i) % cases.size()];
        if (render(c) != c.expected) wrong.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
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
