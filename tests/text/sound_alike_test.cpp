#include <gtest/gtest.h>

#include "platform/sim/spell_checker.h"
#include "text/sound_alike.h"
#include "text/spell.h"

namespace morvane {
namespace {

class SoundAlike : public ::testing::Test {
 protected:
  void SetUp() override {
    spell.add_words("ru-RU", {});
    spell.add_words("en-US", {});
  }

  std::string apply(std::string_view text, const std::vector<MatchEntry>& entries) {
    return apply_smart_dictionary(text, entries, spell);
  }

  sim::SimSpellChecker spell;
};

// An entry that replaces by `canonical` whatever sounds like `heard`.
MatchEntry entry_for(std::string canonical, std::string_view heard, bool strict = false,
                     size_t max_words = 1) {
  return MatchEntry{std::move(canonical), {phonetic_key(heard)}, max_words, strict};
}

TEST(PhoneticKey, FoldsCyrillicAndLatinAlike) {
  struct Case {
    const char* text;
    const char* key;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Claude", "klat"},
           {"клод", "klat"},
           {"Docker", "dakir"},
           {"докер", "dakir"},
           {"чат джи пи ти", "chatdzhipiti"},
           {"чат джипити", "chatdzhipiti"},
           {"ChatGPT", "chatgpt"},
           {"GitHub", "gitup"},
           {"гитхаб", "githap"},
           {"Hugging Face", "huginkfasi"},
           {"Apple Watch", "aplvatch"},
           {"Café", "kafi"},
           {"Schmidt", "schmidt"},
           {"Next.js", "nikstdzhs"},
           {"Cinema 4D", "sinima4t"},
           {"синема 4д", "sinima4t"},
           {"Ёлка", "ilka"},
           {"юла", "iula"},
           {"Counter-Strike", "kuntirstrik"},  // split at the hyphen, each part folded alone
           {"phone quick", "fanikvik"},  // "ph", "qu", "ck"; a 4-letter word keeps its final "e"
           {"ball", "bal"},              // runs merge
           {"", ""},
           {"?!", ""},
       }) {
    EXPECT_EQ(phonetic_key(c.text), c.key) << c.text;
  }
}

TEST(PhoneticKey, FoldsEachTokenBeforeJoining) {
  // Runs inside a token merge before devoicing; the final merge spans the joined tokens.
  EXPECT_EQ(transliterate_to_latin("Dodd"), "dat");
  EXPECT_EQ(transliterate_words("бок кот"), "bakkat");
  EXPECT_EQ(phonetic_key("бок кот"), "bakat");
  // "y" becomes "i" in a Cyrillic token without the Latin rules ("ch" from "ч" is kept).
  EXPECT_EQ(transliterate_to_latin("чай"), "chai");
  EXPECT_EQ(transliterate_to_latin("horse"), "hars");  // final "e" after a consonant, over 4 chars
  EXPECT_EQ(transliterate_to_latin("free"), "fri");
}

TEST(EditDistance, CountsCharacters) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"klat", "klad", 1},
           {"figma", "fgmaa", 2},
           {"", "abc", 3},
           {"abc", "", 3},
           {"ёж", "еж", 1},
           {"kitten", "sitting", 3},
           {"same", "same", 0},
       }) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
  }
}

TEST_F(SoundAlike, AllowsEditsByKeyLengthAndStrictness) {
  struct Case {
    const char* heard;  // gives the entry's key
    bool strict;
    const char* text;
    bool replaced;
  };
  for (const Case& c : std::initializer_list<Case>{
           // 4 characters: only the identical key.
           {"клод", false, "клот", true},
           {"клод", false, "клут", false},
           // 5 to 11 characters: one edit when not strict, none when strict.
           {"фигма", false, "фигму", true},
           {"фигма", false, "фагму", false},
           {"фигма", true, "фигму", false},
           {"фигма", true, "фигма", true},
           // 12 or more: two edits.
           {"интернационал", false, "интернацуонул", true},
           {"интернационал", false, "интурнацуонул", false},
           // Strict from 9 characters: one edit.
           {"пиксельматор", true, "пиксельмадор", true},
           {"обсидиан", true, "обсидиам", false},
           {"обсидиан", false, "обсидиам", true},
           // A different first character needs 8 or more characters and one edit.
           {"обсидиан", false, "гобсидиан", true},
           {"дискорд", false, "тискорд", false},
           {"пиксельматор", true, "гпиксельматор", true},
       }) {
    auto e = entry_for("X", c.heard, c.strict);
    EXPECT_EQ(apply(c.text, {e}), c.replaced ? "X" : c.text)
        << c.heard << (c.strict ? " strict " : " ") << c.text << " key " << phonetic_key(c.text)
        << " / " << e.keys[0];
  }
}

TEST_F(SoundAlike, KeepsKnownWordsAndTheCanonicalForm) {
  spell.add_words("ru-RU", {"фигму", "нано", "банана"});
  auto figma = entry_for("Figma", "фигма");
  EXPECT_EQ(apply("открой фигму", {figma}), "открой фигму");  // an ordinary word
  EXPECT_EQ(apply("FIGMA и фигма", {figma}), "FIGMA и Figma");

  auto nano = entry_for("Nano Banana", "нано банана", false, 2);
  EXPECT_EQ(apply("нано банана", {nano}), "Nano Banana");
  nano.strict = true;  // a strict entry leaves a run of ordinary words alone
  EXPECT_EQ(apply("нано банана", {nano}), "нано банана");
  EXPECT_EQ(apply("nano banana и нано банана", {nano}), "nano banana и нано банана");
}

TEST_F(SoundAlike, ReadingOfTheCanonicalAbandonsTheStartWord) {
  // Five words are beyond the protected lengths; the longer window that reads as the canonical
  // still drops the one-word match "раз" at the same start.
  auto count = entry_for("раз два три четыре пять", "раз", false, 5);
  EXPECT_EQ(apply("раз два три четыре пять", {count}), "раз два три четыре пять");
  EXPECT_EQ(apply("раз два три", {count}), "раз два три четыре пять два три");
}

TEST_F(SoundAlike, WindowsStopAtPunctuationAndShortWords) {
  auto chat = entry_for("ChatGPT", "чат гпт", false, 2);
  EXPECT_EQ(apply("спроси чат гпт.", {chat}), "спроси ChatGPT.");
  EXPECT_EQ(apply("спроси чат, гпт", {chat}), "спроси чат, гпт");
  // The canonical's first piece has 3 characters, so a window may not start with a shorter word.
  auto cs = entry_for("CS2", "кс два", false, 2);
  EXPECT_EQ(apply("кс два", {cs}), "кс два");
}

TEST_F(SoundAlike, ChoosesTheBestCandidatesWithoutOverlap) {
  auto first = entry_for("First", "фигма");
  auto second = entry_for("Second", "фигма");
  EXPECT_EQ(apply("фигма", {first, second}), "First");
  EXPECT_EQ(apply("фигма", {second, first}), "Second");

  // The worse candidate loses even though it comes first and its last word is free.
  auto worse = entry_for("CD", "клод дакор", false, 2);
  auto better = entry_for("AB", "фигма клод", false, 2);
  EXPECT_EQ(apply("фигма клод докер", {worse, better}), "AB докер");
  // Replacements far apart both apply, each in its own place.
  EXPECT_EQ(apply("фигма и клод, докер", {entry_for("Figma", "фигма"), entry_for("Claude", "клод"),
                                          entry_for("Docker", "докер")}),
            "Figma и Claude, Docker");
}

TEST_F(SoundAlike, LeavesTextsWithoutWordsOrEntries) {
  auto figma = entry_for("Figma", "фигма");
  EXPECT_EQ(apply("", {figma}), "");
  EXPECT_EQ(apply("... — !", {figma}), "... — !");
  EXPECT_EQ(apply("фигма", {}), "фигма");
}

TEST(SortDictionaryCandidates, ScoreThenWordsThenOrder) {
  std::vector<SmartCandidate> candidates{
      {"a", 0, 0, 0.2}, {"b", 0, 0, 0.0}, {"c", 3, 3, 0.0}, {"d", 5, 7, 0.0}, {"e", 1, 2, 0.2}};
  sort_dictionary_candidates(candidates);
  std::string order;
  for (const auto& c : candidates) order += c.canonical;
  EXPECT_EQ(order, "dbcea");
}

}  // namespace
}  // namespace morvane
