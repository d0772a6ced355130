/*
 * Follows a spoken "remember" or "forget" command from the utterance to the saved dictionary.
 * parse_remember_command extracts the phrase and its replacement, and apply_remember_command
 * checks them, updates the DataStore and returns the message for the user. The store also records
 * the last remembered phrase, which is how a later "forget" finds its rule. The final tests cover
 * the word check behind the refusals and the cache that spares the system checkers repeated
 * questions.
 */
#include <gtest/gtest.h>

#include "platform/sim/spell_checker.h"
#include "support/temp_dir.h"
#include "text/remember.h"
#include "text/spell.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Kind = RememberCommand::Kind;

// "R:phrase|replacement", "F" or "-" for no command.
std::string parsed(std::string_view text) {
  std::optional<RememberCommand> c = parse_remember_command(text);
  if (!c) return "-";
  if (c->kind == Kind::forget) return "F";
  return "R:" + c->phrase + "|" + c->replacement;
}

// The command has to open the utterance and fill it. A phrase of four words, a replacement of
// five, or a comma inside the replacement turns the sentence back into ordinary text, as does an
// empty phrase.
TEST(RememberParse, RecognisesCommandsWithinTheirLimits) {
  struct Case {
    std::string_view text, result;
  } cases[] = {
      {"Запомни мор вейн — Morvane.", "R:мор вейн|Morvane"},
      {"  запомнить: кубер — это Kubernetes ", "R:кубер|Kubernetes"},
      {"Добавь в словарь жпт = «ChatGPT»", "R:жпт|ChatGPT"},
      {"запиши в словарь гитхаб пишется GitHub!", "R:гитхаб|GitHub"},
      {"Remember kube cuttle is kubectl.", "R:kube cuttle|kubectl"},
      {"remember, postgres means PostgreSQL", "R:postgres|PostgreSQL"},
      {"запомни пожалуйста мор вейн — Morvane", "-"},
      {"пожалуйста запомни мор вейн — Morvane", "-"},
      {"remember please foo — bar", "-"},
      {"запомни раз два три четыре — X", "-"},
      {"запомни икс — один два три четыре пять", "-"},
      {"запомни икс — один, два", "-"},
      {"запомни — Y", "-"},
      {"просто текст о том, что надо запомнить", "-"},
      {"Забудь последнее правило.", "F"},
      {"удали это правило", "F"},
      {"FORGET THE LAST RULE!", "F"},
      {"Forget last rule", "F"},
      {"forget the last rule please", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.result) << c.text;
  // Quotes, spaces and punctuation are stripped from both ends in any mixture; the comma inside
  // "a, b" below is kept.
  EXPECT_EQ(trim_quotes_and_punct("«„\"' Morvane,.:;!?\u201C\u201D»"), "Morvane");
  EXPECT_EQ(trim_quotes_and_punct("a, b"), "a, b");
}

class RememberApply : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = load_data_files(tmp_.path(), clock_);
    // These two words stand for everyday vocabulary, which must not become the phrase of a rule.
    spell_.add_words("ru-RU", {"привет"});
    spell_.add_words("en-US", {"hello"});
  }
  std::string say(std::string_view text) {
    // Parses and applies in one go against the shared store, so consecutive calls build on each
    // other. "no command" tells a parsing miss apart from a refusal by the apply step.
    std::optional<RememberCommand> c = parse_remember_command(text);
    return c ? apply_remember_command(*c, store_, spell_) : "no command";
  }
  // Shows whether a save took place, since the temporary directory starts without these files.
  bool written(const char* name) const { return fs::exists(tmp_.path() / name); }

  // Members are destroyed in reverse order, so the store goes before the clock and the directory
  // it was loaded with.
  test::TempDir tmp_;
  FakeClock clock_;
  sim::SimSpellChecker spell_;
  DataStore store_;
};

TEST_F(RememberApply, RememberThenForget) {
  EXPECT_EQ(say("Запомни Мор Вейн — Morvane."), "Запомнил: мор вейн → Morvane");
  // The phrase is stored in lower case, while the replacement keeps its capitals and loses the
  // closing period.
  EXPECT_EQ(store_.dictionary, (std::vector<Replacement>{{"мор вейн", "Morvane"}}));
  EXPECT_EQ(store_.settings.remember_last, "мор вейн");
  EXPECT_TRUE(spell_.queries().empty());  // a phrase of two words is never tested
  // Loading the directory afresh proves that the rule and the remembered phrase reached the disk,
  // not just the store in memory.
  EXPECT_EQ(load_data_files(tmp_.path(), clock_).dictionary, store_.dictionary);
  EXPECT_EQ(load_data_files(tmp_.path(), clock_).settings.remember_last, "мор вейн");

  EXPECT_EQ(say("забудь последнее правило"), "Забыл правило: мор вейн → Morvane");
  EXPECT_TRUE(store_.dictionary.empty());
  // The first "forget" used up the remembered phrase, so a repeat does not remove an older rule.
  EXPECT_EQ(say("забудь последнее правило"), "Нечего забывать");
}

TEST_F(RememberApply, ExistingRuleKeepsItsSpellingAndGetsTheNewTarget) {
  store_.dictionary = {{"Кубер", "K8s"}, {"x", "y"}};
  EXPECT_EQ(say("запомни кубер — Kubernetes"), "Запомнил: кубер → Kubernetes");
  // "кубер" matches the existing "Кубер" regardless of case; the rule is updated in place instead
  // of a second one being added.
  EXPECT_EQ(store_.dictionary, (std::vector<Replacement>{{"Кубер", "Kubernetes"}, {"x", "y"}}));
}

TEST_F(RememberApply, RefusalsChangeAndWriteNothing) {
  // The wording is the same whatever the cause, including a phrase of 41 letters or a replacement
  // of 61. The phrase is quoted with its spoken capitals, unlike in the success message.
  const std::string refusal = "— обычное слово, такое правило испортит текст";
  struct Case {
    std::string text, phrase;
  } cases[] = {
      {"запомни морвейн — «Морвейн»", "морвейн"},  // the same after lower-casing
      {"запомни Привет — Hi", "Привет"},           // an everyday word
      {"remember hello as Hi", "hello"},
      {"запомни ы — Y", "ы"},
      {"запомни " + std::string(41, 'a') + " — Y1", std::string(41, 'a')},
      {"запомни abc — " + std::string(61, 'b'), "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(say(c.text), "«" + c.phrase + "» " + refusal) << c.text;
  }
  EXPECT_TRUE(store_.dictionary.empty());
  EXPECT_FALSE(written("dictionary.json") || written("settings.json"));
}

TEST_F(RememberApply, ForgetWithoutItsRuleClearsOnlyTheMemory) {
  // Simulates a remembered phrase whose rule has since left the dictionary.
  store_.settings.remember_last = "gone";
  EXPECT_EQ(say("forget the last rule"), "Нечего забывать");
  EXPECT_EQ(store_.settings.remember_last, "");
  EXPECT_FALSE(written("settings.json"));
}

TEST(KnownWord, AsksTheCheckersOncePerWord) {
  sim::SimSpellChecker desktop;
  desktop.add_words("ru-RU", {"привет"});
  desktop.add_words("en-US", {"hello"});
  CachedSpellChecker spell(desktop);
  // Words are trimmed and lower-cased before the lookup. "ok", "abc1" and "e-mail" are turned down
  // without asking a checker, being too short or not made of letters alone.
  struct Case {
    std::string_view word;
    bool known;
  } cases[] = {{" Привет\t", true}, {"HELLO", true}, {"морвейн", false},
               {"ok", false},       {"abc1", false}, {"e-mail", false}};
  for (const Case& c : cases) EXPECT_EQ(is_known_word(spell, c.word), c.known) << c.word;
  size_t asked = desktop.queries().size();
  EXPECT_EQ(asked, 5u);  // привет (ru), hello (ru, en), морвейн (ru, en)
  EXPECT_TRUE(is_known_word(spell, "привет"));
  // Negative answers are cached as well, and "Морвейн" shares the entry of "морвейн".
  EXPECT_FALSE(is_known_word(spell, "Морвейн"));
  EXPECT_EQ(desktop.queries().size(), asked);
  // A second cache knows nothing of the first one's answers.
  CachedSpellChecker fresh(desktop);
  EXPECT_TRUE(is_known_word(fresh, "привет"));
  EXPECT_EQ(desktop.queries().size(), asked + 1);
}

TEST(KnownWord, CacheIsEmptiedOnlyOnceItHoldsMoreThanItsLimit) {
  sim::SimSpellChecker desktop;
  CachedSpellChecker spell(desktop);
  // Distinct words of four Latin letters: "aaaa", "aaab", …
  auto word = [](size_t n) {
    std::string w(4, 'a');
    // Writes n in base 26 from the last letter backwards, so 27 becomes "aabb". The decrement sits
    // in the condition because i is unsigned and must stop at 0.
    for (size_t i = 4; i-- > 0; n /= 26) w[i] = static_cast<char>('a' + n % 26);
    return w;
  };
  // Clears the log first so that only this lookup counts. The lookup also fills the cache, so the
  // order of the assertions below matters.
  auto asks_checkers = [&](size_t n) {
    desktop.clear_queries();
    spell.is_correct("en-US", word(n));
    return !desktop.queries().empty();
  };
  // The bound is inclusive, which stores one word more than the limit.
  for (size_t n = 0; n <= kKnownWordCacheLimit; ++n) spell.is_correct("en-US", word(n));
  // One more than the limit is held: the first word is still cached.
  EXPECT_FALSE(asks_checkers(0));
  // The next new word finds the cache over its limit and empties it first.
  EXPECT_TRUE(asks_checkers(kKnownWordCacheLimit + 1));
  // Word 1 was cached by the loop, so having to ask for it again proves that the whole cache was
  // emptied.
  EXPECT_TRUE(asks_checkers(1));
}

}  // namespace
}  // namespace morvane
