/*
 * Checks the translation tables against their JSON files and the host's source code, then the
 * lookup built on them. The Russian text is itself the key, so Russian has no table and a text
 * without a translation is shown as its key. The language in force is shared by the whole process
 * and held by InterfaceLanguage objects: a test creates one, t(), t_format() and ui_strings()
 * follow it, and its destruction puts the earlier language back. For this reason the tests keep
 * their owners in local scope.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "support/temp_dir.h"
#include "util/i18n.h"
#include "util/json_read.h"

namespace morvane {
namespace {

// Counts matches from left to right, moving one byte on after each, so overlapping matches count
// too. "{}" in "{} h {} min" gives 2.
size_t count_of(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Splits at "|", so n bars give n + 1 forms and a text without a bar gives itself as one form. The
// results are views into the caller's text, which must outlive them.
std::vector<std::string_view> forms_of(std::string_view text) {
  std::vector<std::string_view> forms;
  for (size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|')) {
    // The prefix including the bar is cut off next, so the following search starts at the next
    // form.
    forms.push_back(text.substr(0, bar));
    text.remove_prefix(bar + 1);
  }
  forms.push_back(text);
  return forms;
}

size_t plural_forms_of(std::string_view lang) {
  // Japanese and Chinese use one form for any number; the other translated languages here use two.
  return lang == "ja" || lang == "zh-Hans" ? 1 : 2;
}

// The ordered set also provides the sorting that std::set_difference requires below.
std::set<std::string> keys_of(const TranslationTable& table) {
  std::set<std::string> keys;
  for (const auto& [key, value] : table.rows) keys.insert(key);
  return keys;
}

std::string list(const std::set<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += "\n  " + text;
  return out;
}

// The compiled tables are the files of ui/i18n, read strictly (a duplicate key is an error).
TEST(TranslationTables, CompiledTablesAreTheFilesOfTheUi) {
  for (std::string_view lang : UI_LANGUAGES) {
    if (lang == "ru") continue;
    SCOPED_TRACE(lang);
    std::filesystem::path file =
        std::filesystem::path(MORVANE_SOURCE_DIR) / "ui" / "i18n" / (std::string(lang) + ".json");
    std::string text = test::read_file(file);
    ASSERT_FALSE(text.empty()) << file;
    // A byte-for-byte comparison, so a changed file fails until the tables are built again.
    EXPECT_EQ(embedded_locale_json(lang), text);
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const TranslationTable* table = locale_table(lang);
    ASSERT_NE(table, nullptr);
    // Equal counts show that no row was lost between the JSON text and the table.
    EXPECT_EQ(table->rows.size(), parsed->size());
  }
  EXPECT_EQ(locale_table("ru"), nullptr);
}

TEST(TranslationTables, AllSevenHaveTheSameKeys) {
  const std::set<std::string> english = keys_of(*locale_table("en"));
  // A text that does not parse gives an empty table, and seven empty tables would agree with one
  // another. The lower bound rules that out.
  EXPECT_GT(english.size(), 700u);
  for (std::string_view lang : UI_LANGUAGES) {
    if (lang == "ru" || lang == "en") continue;
    std::set<std::string> keys = keys_of(*locale_table(lang));
    std::set<std::string> missing, extra;
    // The difference is taken in both directions: first the English keys this language lacks, then
    // the keys it has beyond English. A renamed key shows up in both lists.
    std::set_difference(english.begin(), english.end(), keys.begin(), keys.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(keys.begin(), keys.end(), english.begin(), english.end(),
                        std::inserter(extra, extra.end()));
    EXPECT_TRUE(missing.empty()) << lang << " lacks:" << list(missing);
    EXPECT_TRUE(extra.empty()) << lang << " has keys English lacks:" << list(extra);
  }
}

// Every translation keeps the key's placeholders and line breaks; a plural key ("|" between
// the Russian one/few/many forms) has as many forms as the language needs, each with the
// placeholders of one Russian form; no other text has a "|".
TEST(TranslationTables, TranslationsKeepPlaceholdersAndPluralForms) {
  for (std::string_view lang : UI_LANGUAGES) {
    if (lang == "ru") continue;
    for (const auto& [key, value] : locale_table(lang)->rows) {
      SCOPED_TRACE(std::string(lang) + ": " + key + " -> " + value);
      EXPECT_FALSE(value.empty());
      EXPECT_EQ(count_of(value, "\n"), count_of(key, "\n"));
      std::vector<std::string_view> key_forms = forms_of(key);
      // One form means an ordinary text, where the value as a whole must match the key and may not
      // contain a bar, since that would make it look plural.
      if (key_forms.size() == 1) {
        EXPECT_EQ(count_of(value, "{}"), count_of(key, "{}"));
        EXPECT_EQ(count_of(value, "|"), 0u);
        continue;
      }
      EXPECT_EQ(key_forms.size(), 3u);
      std::vector<std::string_view> forms = forms_of(value);
      EXPECT_EQ(forms.size(), plural_forms_of(lang));
      for (std::string_view form : forms) {
        // Counts are compared form by form. Over the whole text, "{} запись|{} записи|{} записей"
        // has three placeholders, its English value two and its Japanese value one, though all are
        // right.
        EXPECT_EQ(count_of(form, "{}"), count_of(key_forms[0], "{}"));
      }
    }
  }
}

TEST(TranslationTables, TellingRows) {
  struct Row {
    std::string_view key, en, de, ja;
  };
  const Row rows[] = {
      {"Загружаю модель…", "Loading model…", "Lade Modell…", "モデルを読み込み中…"},
      {"Перевожу…", "Translating…", "Übersetze…", "翻訳中…"},
      {"Приватный режим", "Private mode", "Privater Modus", "プライベートモード"},
      {"Не удалось установить обновление: {}", "Couldn’t install the update: {}",
       "Update konnte nicht installiert werden: {}",
       "アップデートをインストールできませんでした: {}"},
      {"{} ч {} мин", "{} h {} min", "{} Std. {} Min.", "{} 時間 {} 分"},
      {"{} запись|{} записи|{} записей", "{} entry|{} entries", "{} Eintrag|{} Einträge", "{} 件"},
      {"Новая версия готова, перезапустите Morvane", "New version ready, restart Morvane", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    for (auto [lang, expected] : {std::pair{"en", row.en}, {"de", row.de}, {"ja", row.ja}}) {
      // An empty expectation leaves that language unchecked, as in the last row, which checks
      // English alone.
      if (expected.empty()) continue;
      const std::string* found = locale_table(lang)->find(row.key);
      ASSERT_NE(found, nullptr) << lang;
      EXPECT_EQ(*found, expected) << lang;
    }
  }
  for (std::string_view lang : UI_LANGUAGES) {
    if (lang == "ru") continue;
    // Language names stay in their own language in every table, so users can find theirs whatever
    // the interface shows.
    for (std::string_view own_name : {"Русский", "Українська"}) {
      const std::string* found = locale_table(lang)->find(own_name);
      ASSERT_NE(found, nullptr) << lang;
      EXPECT_EQ(*found, own_name) << lang;
    }
  }
}

// The string literals that open calls of t( or t_format( in a source text, still escaped.
std::vector<std::string> translated_literals(const std::string& code) {
  std::vector<std::string> found;
  auto is_name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  for (std::string_view call : {"t(\"", "t_format(\""}) {
    for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
      // The character before the match must not belong to a longer name. This also keeps texts
      // from being found twice: t_format(" itself ends in t(", but there the "t" follows an "a". A
      // preceding dot marks a member function, which is not the translator.
      if (at > 0 && (is_name_char(code[at - 1]) || code[at - 1] == '.')) continue;
      // A backslash skips the character after it, so an escaped quote does not end the literal:
      // a\"b is taken whole, as four characters. In an unterminated literal, end may run past the
      // text, and substr then stops at the end of the file.
      size_t begin = at + call.size(), end = begin;
      while (end < code.size() && code[end] != '"') end += code[end] == '\\' ? 2 : 1;
      found.push_back(code.substr(begin, end - begin));
    }
  }
  return found;
}

// Every literal Russian text the host passes to t or t_format must be a key, or it would show
// in Russian whatever the interface language.
TEST(TranslationTables, EveryTextTheHostTranslatesIsAKey) {
  const TranslationTable& english = *locale_table("en");
  std::set<std::string> missing;
  size_t seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::filesystem::path(MORVANE_SOURCE_DIR) / "src")) {
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    for (const std::string& literal : translated_literals(test::read_file(entry.path()))) {
      // Cyrillic letters start with the UTF-8 lead bytes D0 or D1.
      if (literal.find_first_of("\xD0\xD1") == std::string::npos) continue;
      // Table keys hold real characters, so escapes such as \n must be resolved before the lookup.
      // Wrapping the literal in quotes lets the JSON parser do it.
      auto unescaped = parse_json("\"" + literal + "\"");
      if (!unescaped.ok()) continue;  // an escape that JSON does not share; not checked
      ++seen;
      std::string key = unescaped->get<std::string>();
      // The file name is added so that a failure tells where the text is used.
      if (!english.find(key)) missing.insert(key + "  (" + entry.path().filename().string() + ")");
    }
  }
  EXPECT_TRUE(missing.empty()) << "add these to every ui/i18n/<lang>.json:" << list(missing);
  RecordProperty("texts_checked", static_cast<int>(seen));
}

TEST(UiLanguage, TagsResolveToOneOfTheEightCodes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ru", "ru"},
      {"EN", "en"},
      {"PT_br", "pt-BR"},
      {"ZH-HANS", "zh-Hans"},
      {"zh_Hans", "zh-Hans"},
      {"ru-RU", "ru"},
      {"pt-PT", "pt-BR"},
      {"pt", "pt-BR"},
      {"zh-TW", "zh-Hans"},
      {"en-GB", "en"},
      {"EN_us", "en"},
      {"de_AT", "de"},
      {"es-419", "es"},
      {"fr-CA", "fr"},
      {"ja-JP", "ja"},
      {"uk", "en"},
      {"x", "en"},
      {"deu", "en"},
      {"-de", "en"},
      {"Ру", "en"},
  };
  // Case is ignored and "_" counts as "-". An exact code is tried in effect first, then the part
  // before the separator: "pt-PT" gives "pt" and so "pt-BR". That part must match whole, so "deu"
  // is not German, and an unknown tag gives English rather than the initial Russian.
  InterfaceLanguage language("ru");
  for (auto [tag, code] : cases) {
    language.set(tag);
    EXPECT_EQ(language.code(), code) << tag;
    EXPECT_EQ(current_ui_language(), code) << tag;
  }
}

TEST(UiLanguage, EmptyTagFollowsTheSystemLanguage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"uk-UA", "en"},
      {"pt-BR", "pt-BR"},
      {"pt-PT", "pt-BR"},
      {"zh-TW", "zh-Hans"},
      {"zh_Hant", "zh-Hans"},
      {"ru-RU", "ru"},
      {"de_AT.UTF-8", "de"},
      {"es-MX", "es"},
      {"FR", "fr"},
      {"ja_JP", "ja"},
      {"en-US", "en"},
      {"nl-NL", "en"},
      {"", "en"},
      {"C", "en"},
  };
  std::string system;
  // The source is captured by reference and system changes after construction, so set("") must ask
  // it anew on each pass. system is declared first because the callback refers to it.
  InterfaceLanguage language("ru", [&system] { return system; });
  for (auto [system_tag, code] : cases) {
    system = system_tag;
    language.set("");
    EXPECT_EQ(current_ui_language(), code) << system_tag;
  }
}

TEST(UiLanguage, WithoutASystemSourceTheLocaleVariablesTell) {
  const char* saved = std::getenv("LC_ALL");
  // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards saved serves
  // only to tell whether the variable was set.
  std::string restore = saved ? saved : "";
  InterfaceLanguage language("ru");
  for (auto [locale, code] :
       {std::pair{"de_DE.UTF-8", "de"}, {"pt_PT", "pt-BR"}, {"uk_UA.UTF-8", "en"}, {"C", "en"}}) {
    // LC_ALL overrides the other locale variables, so the result does not depend on the machine's
    // settings.
    setenv("LC_ALL", locale, 1);
    language.set("");
    EXPECT_EQ(current_ui_language(), code) << locale;
  }
  if (saved) {
    setenv("LC_ALL", restore.c_str(), 1);
  } else {
    // Unset rather than set to "", so later tests in the process find the environment as it was.
    unsetenv("LC_ALL");
  }
}

// Without an owner the texts stay Russian; the newest owner's language is in force, an older
// owner's change waits until it is the newest again, and each owner's end puts back the one
// before it, in whatever order the owners end.
TEST(UiLanguage, TheNewestOwnerRulesAndItsEndRestoresTheOneBefore) {
  // Pairs the code with a translated text, to show that the reported language and the lookup
  // change together.
  auto in_force = [] { return std::pair{current_ui_language(), t("Перевожу…")}; };
  using InForce = std::pair<std::string_view, std::string>;
  EXPECT_EQ(in_force(), (InForce{"ru", "Перевожу…"}));
  EXPECT_TRUE(ui_strings()["strings"].is_null());
  {
    InterfaceLanguage outer("de");
    EXPECT_EQ(in_force(), (InForce{"de", "Übersetze…"}));
    {
      const InterfaceLanguage inner("en");
      outer.set("ja");
      // code() tells the owner's own choice, which can differ from the language in force while a
      // newer owner exists.
      EXPECT_EQ(outer.code(), "ja");
      EXPECT_EQ(in_force(), (InForce{"en", "Translating…"}));
    }
    EXPECT_EQ(in_force(), (InForce{"ja", "翻訳中…"}));
  }
  EXPECT_EQ(in_force(), (InForce{"ru", "Перевожу…"}));

  auto first = std::make_unique<InterfaceLanguage>("de");
  auto second = std::make_unique<InterfaceLanguage>("en");
  // The older owner ends first, which scopes alone could not arrange. English stays in force, and
  // when second ends there is no German to return to, so Russian applies.
  first.reset();
  EXPECT_EQ(current_ui_language(), "en");
  second->set("fr");
  EXPECT_EQ(current_ui_language(), "fr");
  second.reset();
  EXPECT_EQ(current_ui_language(), "ru");
}

TEST(Translate, LooksUpTheCurrentLanguageThenFallsBack) {
  InterfaceLanguage language("de");
  EXPECT_EQ(t("Перевожу…"), "Übersetze…");
  // An unknown key comes back unchanged, so a missing translation shows the Russian text instead
  // of nothing.
  EXPECT_EQ(t("Нет такого текста"), "Нет такого текста");
  EXPECT_EQ(t(""), "");
  language.set("ja");
  EXPECT_EQ(t("Загружаю модель…"), "モデルを読み込み中…");
  language.set("ru");
  EXPECT_EQ(t("Загружаю модель…"), "Загружаю модель…");
}

TEST(Translate, FormatFillsPlaceholdersInOrder) {
  const InterfaceLanguage english("en");
  struct Case {
    std::string_view source;
    std::vector<std::string> args;
    std::string_view expected;
  };
  const Case cases[] = {
      {"{} ч {} мин", {"1", "5"}, "1 h 5 min"},
      {"{} ч {} мин", {"1"}, "1 h  min"},
      {"{} ч {} мин", {"1", "5", "9"}, "1 h 5 min"},
      {"{} ч {} мин", {}, " h  min"},
      {"Перевожу…", {"x"}, "Translating…"},
      {"{{} и {}}", {"a", "b"}, "{a и b}"},  // no escape form; not a key, so stays Russian
      {"{}{}", {"a", "{}"}, "a{}"},          // a value is not scanned again
  };
  // The source is translated first and then filled from left to right. Placeholders without an
  // argument become empty, so {"1"} gives "1 h  min" with two spaces, and surplus arguments are
  // dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(t_format(c.source, c.args), c.expected) << c.source;
  }
}

TEST(Translate, UiStringsCarriesTheTableOfTheLanguage) {
  InterfaceLanguage language("ru");
  const nlohmann::ordered_json english = locale_table("en")->to_json();
  nlohmann::ordered_json reply = ui_strings();
  EXPECT_EQ(reply["lang"], "ru");
  // Null rather than an empty object: in Russian the keys are already the texts. The fallback is
  // the English table in either case.
  EXPECT_TRUE(reply["strings"].is_null());
  EXPECT_EQ(reply["fallback"], english);

  language.set("fr_FR");
  reply = ui_strings();
  EXPECT_EQ(reply["lang"], "fr");
  // ordered_json compares objects in sequence, so this also checks that the rows keep their order.
  EXPECT_EQ(reply["strings"], locale_table("fr")->to_json());
  EXPECT_EQ(reply["fallback"], english);
  EXPECT_EQ(reply["strings"]["Перевожу…"], t("Перевожу…"));
}

TEST(TranslationTableText, AnythingButAnObjectOfStringsGivesAnEmptyTable) {
  for (std::string_view text : {"", "[]", "{\"a\": 1}", "{\"a\": \"b\", \"a\": \"c\"}",
                                "{\"a\": \"b\"} x", "\xEF\xBB\xBF{\"a\": \"b\"}"}) {
    // One bad entry, a duplicate key, trailing text or a byte order mark empties the whole table,
    // not just the row concerned.
    EXPECT_TRUE(parse_translation_table(text).rows.empty()) << text;
  }
  TranslationTable table = parse_translation_table(R"({"б": "b", "а": "", "в": "c"})");
  ASSERT_EQ(table.rows.size(), 3u);
  // Rows keep the order of the text; sorting would put "а" first.
  EXPECT_EQ(table.rows[0].first, "б");
  ASSERT_NE(table.find("а"), nullptr);
  EXPECT_EQ(*table.find("а"), "");  // an empty translation is a translation
  // Keys match exactly, so a trailing space makes a different key. A null result means there is no
  // such key, which keeps it apart from an empty translation.
  EXPECT_EQ(table.find("а "), nullptr);
  EXPECT_EQ(table.to_json().dump(), R"({"б":"b","а":"","в":"c"})");
}

}  // namespace
}  // namespace morvane
