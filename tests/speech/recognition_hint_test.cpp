/*
 * Compares the exact text of the recognition hint with expected sentences, so a changed space or
 * punctuation mark fails a test. The helpers build the settings and replacements,
 * build_hint_sentence turns them and a language code into one sentence, and dictionary_hint_words
 * is checked by itself for the words it takes from the replacements. The tables cover the wording
 * per language, which words are chosen, and the limits on their length and number.
 */
#include "speech/recognition_hint.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

Settings with_vocabulary(std::string vocabulary, bool dictionary_hint = true) {
  Settings s;
  s.vocabulary = std::move(vocabulary);
  s.dictionary_hint = dictionary_hint;
  return s;
}

// Each replacement gets the same source text "x", because the hint is built from the target side
// only.
std::vector<Replacement> targets(std::initializer_list<std::string> tos) {
  std::vector<Replacement> dict;
  for (const std::string& to : tos) dict.push_back({"x", to});
  return dict;
}

// The language code is matched exactly: "RU" and "ru-RU" get the English sentence, just as "auto"
// does. A newline separates vocabulary words as a comma does, and the last word is joined in the
// language's own way.
TEST(RecognitionHint, SentencePerLanguage) {
  Settings s = with_vocabulary("Kubernetes, Postgres\nЗоя");
  struct Case {
    std::string language;
    std::string hint;
  };
  for (const Case& c : {
           Case{"ru", "Привет! Сегодня говорим про Kubernetes, Postgres и Зоя."},
           Case{"uk", "Привіт! Сьогодні говоримо про Kubernetes, Postgres і Зоя."},
           Case{"de", "Hallo! Heute sprechen wir über Kubernetes, Postgres und Зоя."},
           Case{"es", "¡Hola! Hoy hablamos de Kubernetes, Postgres y Зоя."},
           Case{"fr", "Bonjour ! Aujourd\u2019hui, on parle de Kubernetes, Postgres et Зоя."},
           Case{"pt", "Olá! Hoje falamos sobre Kubernetes, Postgres e Зоя."},
           Case{"ja", "こんにちは。今日はKubernetes, Postgres、Зояについて話します。"},
           Case{"zh", "你好！今天我们聊聊Kubernetes, Postgres、Зоя。"},
           Case{"en", "Hi! Today we're talking about Kubernetes, Postgres and Зоя."},
           Case{"auto", "Hi! Today we're talking about Kubernetes, Postgres and Зоя."},
           Case{"RU", "Hi! Today we're talking about Kubernetes, Postgres and Зоя."},
           Case{"ru-RU", "Hi! Today we're talking about Kubernetes, Postgres and Зоя."},
       }) {
    EXPECT_EQ(build_hint_sentence(s, {}, c.language), c.hint) << c.language;
  }
}

TEST(RecognitionHint, WordSelection) {
  std::string forty(40, 'a');
  // Length is counted in characters, not bytes: 39 of these letters take 78 bytes in UTF-8 and are
  // still used, while 40 ASCII letters are left out.
  std::string thirty_nine_cyrillic;
  for (int i = 0; i < 39; ++i) thirty_nine_cyrillic += "ж";
  struct Case {
    const char* name;
    Settings settings;
    std::vector<Replacement> dictionary;
    std::string hint;
  };
  // With no usable word the result is an empty string, not a sentence with a gap. A semicolon does
  // not separate words, so "a; b\r\nc" gives two of them, "a; b" and "c", with the carriage return
  // trimmed off the first.
  Case cases[] = {
      {"nothing to name", with_vocabulary("", false), targets({"Зоя"}), ""},
      {"separators only", with_vocabulary(" ,\n, \r\n,,"), {}, ""},
      {"first spelling wins",
       with_vocabulary("foo, Foo,FOO"),
       {},
       "Hi! Today we're talking about foo."},
      {"dictionary before vocabulary", with_vocabulary("POSTGRES, Redis"), targets({" Postgres "}),
       "Hi! Today we're talking about Postgres and Redis."},
      {"dictionary off", with_vocabulary("Redis", false), targets({"Postgres"}),
       "Hi! Today we're talking about Redis."},
      {"40 characters left out, 39 used", with_vocabulary(""),
       targets({forty, thirty_nine_cyrillic, "  "}),
       "Hi! Today we're talking about " + thirty_nine_cyrillic + "."},
      {"semicolon and CR stay or trim",
       with_vocabulary("a; b\r\nc"),
       {},
       "Hi! Today we're talking about a; b and c."},
      {"unicode case folding",
       with_vocabulary("Ёлка, ёЛКА"),
       {},
       "Hi! Today we're talking about Ёлка."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_hint_sentence(c.settings, c.dictionary, "en"), c.hint) << c.name;
  }
}

TEST(RecognitionHint, AtMostFiftyWords) {
  std::string vocabulary;
  std::string expected_list;
  for (int i = 1; i <= 60; ++i) vocabulary += "w" + std::to_string(i) + ",";
  // The expected list holds W1 and w2 to w49 with commas between them; w50 follows "and" as the
  // fiftieth word, and w51 to w60 are left out.
  for (int i = 1; i <= 49; ++i) {
    expected_list += (i == 1 ? "W" : "w") + std::to_string(i) + (i < 49 ? ", " : "");
  }
  // The later "w1" repeats the first word and does not count against the limit.
  EXPECT_EQ(build_hint_sentence(with_vocabulary("W1," + vocabulary), {}, "en"),
            "Hi! Today we're talking about " + expected_list + " and w50.");
}

// The no-break space and the ideographic space are trimmed like plain ones, and an empty target
// gives no word. The second "Зоя" stays: this function keeps repeats.
TEST(RecognitionHint, DictionaryWordsKeepOrderAndTrim) {
  EXPECT_EQ(dictionary_hint_words(targets({"\u00a0Зоя\u3000", "", "Kubernetes", "Зоя"})),
            (std::vector<std::string>{"Зоя", "Kubernetes", "Зоя"}));
}

}  // namespace
}  // namespace morvane
