// The interface language and the translation of the program's texts. Russian is the source
// language: a Russian text is itself the key under which the seven translation tables hold its
// translations. The tables are the files ui/i18n/<lang>.json, compiled into the program; the
// pages receive the same tables through `ui_strings`.
//
// Thread safety: every function may be called from any thread. The tables are built once, on
// first use, and never change afterwards.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvane {

// The eight interface languages; "ru" is the source and has no table.
inline constexpr std::array<std::string_view, 8> UI_LANGUAGES = {"ru", "en", "de",    "es",
                                                                 "fr", "ja", "pt-BR", "zh-Hans"};

// Hashing that lets a table be searched with a string_view without building a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One language's map from Russian source text to translation; keys compare byte for byte.
struct TranslationTable {
  std::vector<std::pair<std::string, std::string>> rows;  // in the order of the file
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> index;  // key -> row

  // The translation of `source`, or nullptr when the table has no such key.
  const std::string* find(std::string_view source) const;
  nlohmann::ordered_json to_json() const;
};

// The interface language as state its owner holds: the App (from the settings, changed by the
// language setting), a test, the command line's answer. While one exists, `t` translates into
// its language; with several at once, into the one made last; when it goes, the one before it
// is in force again. With none, Russian. Safe from any thread.
class InterfaceLanguage {
 public:
  // Where an empty tag learns the system's interface language (the platform's
  // SystemFacts::ui_language). Without one, the POSIX locale variables tell (LC_ALL,
  // LC_MESSAGES, LANG).
  using SystemSource = std::function<std::string()>;

  explicit InterfaceLanguage(std::string_view tag, SystemSource system = nullptr);
  ~InterfaceLanguage();
  InterfaceLanguage(const InterfaceLanguage&) = delete;
  InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;

  // Resolves a language tag (the `ui_language` setting; empty means the operating system's
  // interface language) and makes the result this owner's language.
  void set(std::string_view tag);
  // This owner's language: one of UI_LANGUAGES.
  std::string_view code() const;

 private:
  size_t resolve(std::string_view tag) const;

  const SystemSource system_;
  std::atomic<size_t> language_;  // an index into UI_LANGUAGES
};

// Translates a Russian source text into the interface language in force; a text without a
// translation falls back to English, then to the text itself. Never fails.
std::string t(std::string_view source);

// `t` of the template, then each "{}" filled by the next value, left to right. Surplus values
// are ignored; a placeholder without a value becomes empty. There is no escape form.
std::string t_format(std::string_view source, const std::vector<std::string>& args);

// The interface language in force: one of UI_LANGUAGES; "ru" while no InterfaceLanguage exists.
std::string_view current_ui_language();

// The reply of the host command `ui_strings`: {lang, strings, fallback}, where `strings` is the
// current language's table (null for "ru") and `fallback` the English table.
nlohmann::ordered_json ui_strings();

// The table of a language code ("en" … "zh-Hans"), or nullptr ("ru" and unknown codes).
const TranslationTable* locale_table(std::string_view lang);

// Reads one table's JSON text: an object whose members are all strings. Anything else gives an
// empty table.
TranslationTable parse_translation_table(std::string_view json_text);

// The JSON text of a language's table as compiled into the program ("" when there is none).
// Defined by the source that the build generates from ui/i18n/*.json.
std::string_view embedded_locale_json(std::string_view lang);

}  // namespace morvane
