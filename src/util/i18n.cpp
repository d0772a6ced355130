#include "util/i18n.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "util/ascii.h"
#include "util/json_read.h"

namespace morvane {

namespace {

constexpr size_t kRussian = 0;
constexpr size_t kEnglish = 1;
constexpr size_t kTableCount = UI_LANGUAGES.size() - 1;  // every language but Russian

// The current language as an index into UI_LANGUAGES. The code strings are constants, so
// reading the language copies nothing; an atomic stands in for a reader-writer lock.
std::atomic<size_t> g_language{kRussian};

std::mutex g_system_source_mu;
SystemUiLanguageSource g_system_source;

size_t language_index(std::string_view code) {
  for (size_t i = 0; i < UI_LANGUAGES.size(); ++i) {
    if (UI_LANGUAGES[i] == code) return i;
  }
  return UI_LANGUAGES.size();
}

// The seven tables, by UI_LANGUAGES index minus one; parsed once, on first use.
const std::array<TranslationTable, kTableCount>& locale_tables() {
  static const std::array<TranslationTable, kTableCount> tables = [] {
    std::array<TranslationTable, kTableCount> built;
    for (size_t i = 0; i < kTableCount; ++i) {
      built[i] = parse_translation_table(embedded_locale_json(UI_LANGUAGES[i + 1]));
    }
    return built;
  }();
  return tables;
}

const TranslationTable* table_at(size_t language) {
  if (language == kRussian || language >= UI_LANGUAGES.size()) return nullptr;
  return &locale_tables()[language - 1];
}

// The POSIX locale, as the system's language tag.
std::string posix_locale_tag() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

std::string system_ui_language_tag() {
  std::lock_guard lock(g_system_source_mu);
  return g_system_source ? g_system_source() : posix_locale_tag();
}

// The interface language of a primary language subtag ("pt" -> "pt-BR"); "" for none.
std::string_view language_for_primary(std::string_view primary) {
  static constexpr std::pair<std::string_view, std::string_view> kPrimaries[] = {
      {"ru", "ru"}, {"de", "de"},    {"es", "es"},     {"fr", "fr"},
      {"ja", "ja"}, {"pt", "pt-BR"}, {"zh", "zh-Hans"}};
  for (const auto& [subtag, code] : kPrimaries) {
    if (primary == subtag) return code;
  }
  return "";
}

}  // namespace

const std::string* TranslationTable::find(std::string_view source) const {
  auto it = index.find(source);
  return it == index.end() ? nullptr : &rows[it->second].second;
}

nlohmann::ordered_json TranslationTable::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : rows) out[key] = value;
  return out;
}

TranslationTable parse_translation_table(std::string_view json_text) {
  TranslationTable table;
  auto parsed = parse_json(json_text);
  if (!parsed.ok() || !parsed->is_object()) return table;
  for (const auto& [key, value] : parsed->items()) {
    if (!value.is_string()) return TranslationTable{};
  }
  table.rows.reserve(parsed->size());
  for (const auto& [key, value] : parsed->items()) {
    table.index.emplace(key, table.rows.size());
    table.rows.emplace_back(key, value.get<std::string>());
  }
  return table;
}

const TranslationTable* locale_table(std::string_view lang) {
  return table_at(language_index(lang));
}

std::string t(std::string_view source) {
  size_t language = g_language.load(std::memory_order_acquire);
  if (language == kRussian) return std::string(source);
  if (const TranslationTable* table = table_at(language)) {
    if (const std::string* found = table->find(source)) return *found;
  }
  if (const std::string* found = table_at(kEnglish)->find(source)) return *found;
  return std::string(source);
}

std::string t_format(std::string_view source, const std::vector<std::string>& args) {
  const std::string translated = t(source);
  std::string_view rest = translated;
  std::string out;
  size_t next_value = 0;
  for (size_t at = rest.find("{}"); at != std::string_view::npos; at = rest.find("{}")) {
    out += rest.substr(0, at);
    if (next_value < args.size()) out += args[next_value];
    ++next_value;
    rest.remove_prefix(at + 2);
  }
  out += rest;
  return out;
}

std::string_view ui_language_for_system_tag(std::string_view system_tag) {
  std::string primary = lower_ascii(system_tag.substr(0, system_tag.find_first_of("-_.@")));
  std::string_view code = language_for_primary(primary);
  return code.empty() ? "en" : code;
}

std::string_view resolve_ui_language(std::string_view tag) {
  if (tag.empty()) return ui_language_for_system_tag(system_ui_language_tag());
  std::string normal = lower_ascii(tag);
  for (char& c : normal) {
    if (c == '_') c = '-';
  }
  for (std::string_view code : UI_LANGUAGES) {
    if (lower_ascii(code) == normal) return code;
  }
  std::string_view primary = std::string_view(normal).substr(0, normal.find('-'));
  std::string_view code = primary.size() == 2 ? language_for_primary(primary) : "";
  return code.empty() ? "en" : code;
}

void set_ui_language(std::string_view tag) {
  size_t language = language_index(resolve_ui_language(tag));
  g_language.store(language, std::memory_order_release);
}

std::string_view current_ui_language() {
  return UI_LANGUAGES[g_language.load(std::memory_order_acquire)];
}

void set_system_ui_language_source(SystemUiLanguageSource source) {
  std::lock_guard lock(g_system_source_mu);
  g_system_source = std::move(source);
}

nlohmann::ordered_json ui_strings() {
  size_t language = g_language.load(std::memory_order_acquire);
  const TranslationTable* strings = table_at(language);
  const TranslationTable* fallback = table_at(kEnglish);
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["lang"] = std::string(UI_LANGUAGES[language]);
  reply["strings"] = strings ? strings->to_json() : nlohmann::ordered_json(nullptr);
  reply["fallback"] = fallback ? fallback->to_json() : nlohmann::ordered_json(nullptr);
  return reply;
}

}  // namespace morvane
