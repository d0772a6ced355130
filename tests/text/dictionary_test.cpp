/*
 * Exercises the replacement of dictated words by personal rules and by the built-in glossary.
 * Personal rules match whole words literally; with the smart switch on, a second pass compares
 * words by sound, using keys built by prepare_dictionary_entry, and draws on both the rules and
 * the glossary. The spell checker guards that pass, because a word it knows is not taken for a
 * brand. The last tests pin the glossary parser and the shape of the built-in text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/sim/spell_checker.h"
#include "text/dictionary.h"
#include "text/glossary.h"
#include "text/spell.h"

namespace morvane {
namespace {

class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sound-alike tests need brand words such as "фигма" and "клод" to be absent here,
    // otherwise they would be left alone as ordinary words.
    spell.add_words("ru-RU", {"напиши", "играю", "открой", "телегам"});
    spell.add_words("en-US", {});
  }

  // The glossary takes part only when smart is on as well; with smart off, the glossary flag has
  // no effect on the result.
  std::string apply(std::string_view text, const std::vector<Replacement>& rules, bool smart,
                    bool glossary = true) {
    Settings settings;
    settings.smart_dictionary = smart;
    settings.builtin_glossary = glossary;
    return apply_dictionary(text, rules, settings, spell);
  }

  sim::SimSpellChecker spell;
};

TEST_F(Dictionary, PersonalRulesReplaceWholeWordsLiterally) {
  struct Case {
    std::vector<Replacement> rules;
    const char* text;
    const char* expected;
  };
  const std::vector<Replacement> telega{{"телега", "Telegram"}};
  // A digit continues a word but an underscore does not, hence "телега2" stays and "_телега"
  // changes. Rules run in order on each other's output, so "a" becomes "b" and then "c". Keys are
  // trimmed and blank ones skipped. A replacement goes in literally, even "$1", and an empty one
  // deletes the word but leaves the spaces around it.
  for (const Case& c : std::initializer_list<Case>{
           {telega, "Напиши в телега.", "Напиши в Telegram."},
           {telega, "ТЕЛЕГА", "Telegram"},
           {telega, "телегам", "телегам"},
           {telega, "мотелега", "мотелега"},
           {telega, "телега2 и _телега", "телега2 и _Telegram"},
           {{{"c++", "C++"}}, "пишу на c++ и cxx", "пишу на C++ и cxx"},
           {{{"(a|b)", "x"}}, "a (a|b) b", "a x b"},
           {{{"доллар", "$1 и \\0"}}, "доллар", "$1 и \\0"},
           {{{"a", "b"}, {"b", "c"}}, "a", "c"},
           {{{"  чат гпт ", "ChatGPT"}}, "спроси Чат ГПТ!", "спроси ChatGPT!"},
           {{{"   ", "X"}, {"", "Y"}}, "пусто", "пусто"},
           {{{"ну", ""}}, "ну вот ну", " вот "},
           {{{"ок", "Ок"}}, "ок, ОК", "Ок, Ок"},
           {{{"ёж", "Ёж"}}, "ЁЖ", "Ёж"},
       }) {
    EXPECT_EQ(apply(c.text, c.rules, false), c.expected) << c.text;
  }
}

TEST_F(Dictionary, SoundAlikePassFollowsTheSwitches) {
  const std::vector<Replacement> figma{{"фигма", "Figma"}};
  // A personal rule also catches an inflected form the checkers do not know.
  EXPECT_EQ(apply("открой фигму", figma, true), "открой Figma");
  EXPECT_EQ(apply("открой фигму", figma, false), "открой фигму");
  // The glossary's strict entry wants the exact sound.
  EXPECT_EQ(apply("открой фигму", {}, true), "открой фигму");
  EXPECT_EQ(apply("открой фигма и клод", {}, true), "открой Figma и Claude");
  EXPECT_EQ(apply("открой фигма и клод", {}, true, false), "открой фигма и клод");
  EXPECT_EQ(apply("открой фигма и клод", {}, false, true), "открой фигма и клод");
  EXPECT_EQ(apply("спроси чатджипити про докер", {}, true), "спроси ChatGPT про Docker");
  // The first word of "кс два" is shorter than the canonical's first piece.
  EXPECT_EQ(apply("играю в кс два", {}, true), "играю в кс два");
  // A known word is never a brand.
  spell.add_words("ru-RU", {"клод"});
  // The word is registered only at this point because the earlier assertions need "клод" to be
  // unknown in order to become Claude.
  EXPECT_EQ(apply("клод", {}, true), "клод");
}

TEST_F(Dictionary, PersonalTargetHidesTheGlossaryEntry) {
  const auto& glossary = load_builtin_dictionary();
  auto count_docker = [](const std::vector<DictionaryEntry>& entries) {
    return std::count_if(entries.begin(), entries.end(),
                         [](const DictionaryEntry& e) { return e.canonical == "Docker"; });
  };
  // Exactly one Docker entry at the start is what makes the counts of 0 and 1 below meaningful.
  ASSERT_EQ(count_docker(glossary), 1);
  // The string is compared with the lower-cased canonical name, not with the spoken form. "docker"
  // therefore hides the entry, while "докер" or a leading space misses it.
  EXPECT_EQ(count_docker(builtin_entries_without_personal(glossary, {"docker"})), 0);
  EXPECT_EQ(builtin_entries_without_personal(glossary, {"docker"}).size(), glossary.size() - 1);
  EXPECT_EQ(count_docker(builtin_entries_without_personal(glossary, {"докер"})), 1);
  EXPECT_EQ(count_docker(builtin_entries_without_personal(glossary, {" docker"})), 1);
  // Through apply_dictionary: a personal "Докер" keeps the glossary's Docker in play.
  EXPECT_EQ(apply("докер", {{"докер", "Докер"}}, true), "Docker");
  // The target "DOCKER" lower-cases to "docker" and hides the glossary entry, so the user's
  // spelling is not rewritten to "Docker" afterwards.
  EXPECT_EQ(apply("докер", {{"докер", "DOCKER"}}, true), "DOCKER");
}

TEST(PrepareDictionaryEntry, KeysAndWordCounts) {
  auto claude = prepare_dictionary_entry({"клод", "  Claude "});
  ASSERT_TRUE(claude);
  EXPECT_EQ(claude->canonical, "Claude");
  // The spoken form and the canonical name sound the same here, so they share a single key; the
  // next entry yields two different ones.
  EXPECT_EQ(claude->keys, std::vector<std::string>{"klat"});
  EXPECT_EQ(claude->max_words, 1u);
  EXPECT_FALSE(claude->strict);

  auto hugging = prepare_dictionary_entry({"хаггинг  фейс", "Hugging Face"});
  ASSERT_TRUE(hugging);
  EXPECT_EQ(hugging->keys, (std::vector<std::string>{"haginkfis", "huginkfasi"}));
  EXPECT_EQ(hugging->max_words, 3u);  // the doubled space counts one more piece

  EXPECT_FALSE(prepare_dictionary_entry({"ок", "Ок"}));  // keys of 2 characters
  // A blank canonical name is refused, but a blank spoken form is accepted, since the canonical
  // name supplies a key by itself.
  EXPECT_FALSE(prepare_dictionary_entry({"фигма", "  "}));
  EXPECT_TRUE(prepare_dictionary_entry({"", "Figma"}));

  // Unusable entries are dropped without disturbing the order of the rest.
  auto prepared = prepare_dictionary_entries({{"ок", "Ок"}, {"докер", "Docker"}, {"", "Claude"}});
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(prepared[0].canonical, "Docker");
  EXPECT_EQ(prepared[1].canonical, "Claude");
}

TEST(Glossary, ParsesLinesVariantsAndComments) {
  // The input mixes CR LF with bare LF and ends without a line break. Only the first bar splits a
  // line, so "A|b|c" gives the variant "b|c". Lines without a name, a bar or a non-blank variant
  // yield no entry.
  auto entries = parse_glossary(
      "# Title | not an entry\r\n"
      "\r\n"
      "no bar here\r\n"
      " Figma | фигма , фигмы,, \r\n"
      "  | сирота\n"
      "Empty | , \n"
      "A|b|c\n"
      "Last | ласт");
  EXPECT_EQ(entries, (std::vector<DictionaryEntry>{
                         {"фигма", "Figma"}, {"фигмы", "Figma"}, {"b|c", "A"}, {"ласт", "Last"}}));
}

TEST(Glossary, BuiltInTextHasItsShape) {
  // The totals in this test describe the same text, so an edit to the glossary usually means
  // updating several of them: an added line changes the bytes, lines and entries, and the name
  // count only if the name is new.
  EXPECT_EQ(kBuiltinGlossary.size(), 6225u);
  size_t lines = 0, pos = 0;
  while (pos < kBuiltinGlossary.size()) {
    size_t end = kBuiltinGlossary.find("\r\n", pos);
    ASSERT_NE(end, std::string_view::npos) << "every line ends with CR LF";
    ++lines;
    // Steps over CR and LF; after the last line pos equals the size and the loop ends.
    pos = end + 2;
  }
  EXPECT_EQ(lines, 163u);

  const auto& entries = load_builtin_dictionary();
  EXPECT_EQ(entries.size(), 183u);
  std::set<std::string> canonicals;
  for (const auto& e : entries) canonicals.insert(e.canonical);
  EXPECT_EQ(canonicals.size(), 144u);
  EXPECT_EQ(entries.front(), (DictionaryEntry{"чат джи пи ти", "ChatGPT"}));
  EXPECT_EQ(entries.back(), (DictionaryEntry{"метамаск", "MetaMask"}));
  auto cs2 = std::find(entries.begin(), entries.end(), DictionaryEntry{"кс два", "CS2"});
  ASSERT_NE(cs2, entries.end());
  // Variants of one name keep their listed order and stay adjacent, which is why the next element
  // can be checked directly.
  EXPECT_EQ(*(cs2 + 1), (DictionaryEntry{"кс 2", "CS2"}));
  EXPECT_EQ(&load_builtin_dictionary(), &entries);  // parsed once
  // Every glossary name gives a sound-alike entry.
  EXPECT_EQ(prepare_dictionary_entries(entries).size(), 183u);
}

}  // namespace
}  // namespace morvane
