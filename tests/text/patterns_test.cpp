#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "text/lower_copy.h"
#include "text/patterns.h"

namespace morvane {
namespace {

// A pattern that backtracks past the engine's limit on `catastrophic_text()`.
constexpr const char* kCatastrophic = "(a+)+$";
std::string catastrophic_text() {
  std::string text(64, 'a');  // appended, not added: g++ 12 warns falsely on string(n, c) + "b"
  text += 'b';
  return text;
}

TEST(TextPatterns, CompileIsCaseInsensitiveForCyrillic) {
  auto re = compile_text_regex("привет ёжик");
  ASSERT_TRUE(re.ok());
  EXPECT_TRUE(re->is_match("ПРИВЕТ ЁЖИК"));
  EXPECT_TRUE(re->is_match("Привет Ёжик"));

  auto bad = compile_text_regex("(unclosed");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("регулярное выражение: ", 0), 0u) << bad.error();
}

TEST(TextPatterns, ReplaceAll) {
  Regex group = must_compile_text_regex(R"(\s+([,.]))");
  EXPECT_EQ(regex_replace_all("а , б .", group, "$1"), "а, б.");
  Regex word = must_compile_text_regex("кот");
  EXPECT_EQ(regex_replace_all("Кот и КОТ", word, "пёс"), "пёс и пёс");
  EXPECT_EQ(regex_replace_all("x", word, "пёс"), "x");
}

TEST(TextPatterns, EngineGivingUpLeavesTextUnchanged) {
  std::string text = catastrophic_text();
  EXPECT_EQ(regex_replace_all(text, must_compile_text_regex(kCatastrophic), "x"), text);
  EXPECT_EQ(remove_listed_words(text, {"(a+)+"}), text);
}

TEST(TextPatterns, RemoveListedWords) {
  struct Case {
    std::vector<std::string> words;
    const char* text;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"ну"}, "ну, привет нужно", " привет нужно"},
           {{"ну"}, "Ну, привет", " привет"},  // case-insensitive
           {{"ну"}, "ну,, да", ", да"},        // only one comma goes
           {{"ну", "как бы"}, "ну как бы,да ну2", " да ну2"},
           {{"э+м+"}, "эмм, эмоция", " эмоция"},  // fragments are patterns
           {{}, "ну, привет", "ну, привет"},
           {{"("}, "ну (да)", "ну (да)"},  // a list that does not compile changes nothing
       }) {
    EXPECT_EQ(remove_listed_words(c.text, c.words), c.expected) << c.text;
  }
}

TEST(TextPatterns, FixedPatternIsCompiledOnceUnderRace) {
  std::atomic<int> builds{0};
  FixedRegex fixed([&] {
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widen the race window
    return must_compile_text_regex("ёж");
  });
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<const Regex*> seen(kThreads);
  // One byte per thread: std::vector<bool> packs the flags into shared words, so writes from
  // several threads would race.
  std::vector<char> matched(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &fixed.get();
      matched[i] = fixed->is_match("ЁЖ");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_TRUE(matched[i]);
  }
}

// A position found in the lower-cased copy must cut the original on a character boundary even
// where lower-casing changes byte lengths.
TEST(LowerCopy, MapsOffsetsPerCharacter) {
  struct Case {
    const char* text;
    const char* rest;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ОТКРОЙ Привет", "Привет"},
           {"İİİ открой Привет", "Привет"},   // İ: 2 bytes, lower-cased 3 bytes
           {"ΩΩΩΩ открой Привет", "Привет"},  // Ω U+2126: 3 bytes, lower-cased 2 bytes
           {"ẞ ОТКРОЙ Straße", "Straße"},     // ẞ: 3 bytes, lower-cased 2 bytes
       }) {
    LowerCopy lower = lower_copy(c.text);
    size_t found = lower.text.find("открой ");
    ASSERT_NE(found, std::string::npos) << c.text;
    std::string_view original(c.text);
    EXPECT_EQ(original.substr(lower.original_offset(found + std::string("открой ").size())),
              c.rest);
  }

  // Inside the lowering of one character: mapped to that character's start.
  LowerCopy dotted = lower_copy("aİb");
  ASSERT_EQ(dotted.text,
            "ai\xCC\x87"
            "b");
  EXPECT_EQ(dotted.original_offset(2), 1u);  // after "i", before the combining dot
  EXPECT_EQ(dotted.original_offset(4), 3u);  // before "b"
  EXPECT_EQ(dotted.original_offset(99), 4u);

  LowerCopy broken = lower_copy(
      "A\xFF"
      "B");  // malformed input does not break the map
  EXPECT_EQ(broken.origin.size(), broken.text.size() + 1);
  EXPECT_EQ(broken.original_offset(broken.text.size()), 3u);
}

}  // namespace
}  // namespace morvane
