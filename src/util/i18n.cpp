#include "util/i18n.h"

#include <cstdlib>
#include <mutex>

#include "util/ascii.h"
#include "util/json_read.h"

namespace morvane {

namespace {

constexpr size_t kRussian = 0;
constexpr size_t kEnglish = 1;
constexpr size_t kTableCount = UI_LANGUAGES.size() - 1;  // every language but Russian

// The owners of an interface language, oldest first, and the language in force (the newest
// owner's) as an index into UI_LANGUAGES. The code strings are constants, so `t` reads only
// the atomic and copies nothing; the list and the atomic change together under the lock.
struct Owners {
  std::mutex mu;
  std::vector<const InterfaceLanguage*> live;
  std::atomic<size_t> in_force{kRussian};
};

Owners& owners() {
  static Owners o;
  return o;
}

size_t language_in_force() {
  return owners().in_force.load(std::memory_order_acquire);
}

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

// The interface language for the system's own language tag ("pt-BR", "zh_TW", "de_DE.UTF-8"):
// its primary language, for the seven languages with a table or Russian; "en" for every other.
std::string_view language_for_system_tag(std::string_view system_tag) {
  std::string primary = lower_ascii(system_tag.substr(0, system_tag.find_first_of("-_.@")));
  std::string_view code = language_for_primary(primary);
  return code.empty() ? "en" : code;
}

// The interface language a non-empty tag names: a code in any case, with "_" or "-", else its
// two-letter primary language; "en" for every other.
std::string_view language_for_tag(std::string_view tag) {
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

}  // namespace

InterfaceLanguage::InterfaceLanguage(std::string_view tag, SystemSource system)
    : system_(std::move(system)), language_(resolve(tag)) {
  Owners& o = owners();
  std::lock_guard lock(o.mu);
  o.live.push_back(this);
  o.in_force.store(language_.load(), std::memory_order_release);
}

InterfaceLanguage::~InterfaceLanguage() {
  Owners& o = owners();
  std::lock_guard lock(o.mu);
  std::erase(o.live, this);
  o.in_force.store(o.live.empty() ? kRussian : o.live.back()->language_.load(),
                   std::memory_order_release);
}

void InterfaceLanguage::set(std::string_view tag) {
  const size_t language = resolve(tag);
  Owners& o = owners();
  std::lock_guard lock(o.mu);
  language_.store(language);
  if (o.live.back() == this) o.in_force.store(language, std::memory_order_release);
}

std::string_view InterfaceLanguage::code() const {
  return UI_LANGUAGES[language_.load()];
}

size_t InterfaceLanguage::resolve(std::string_view tag) const {
  if (!tag.empty()) return language_index(language_for_tag(tag));
  return language_index(language_for_system_tag(system_ ? system_() : posix_locale_tag()));
}

std::string_view current_ui_language() {
  return UI_LANGUAGES[language_in_force()];
}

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
  size_t language = language_in_force();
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

nlohmann::ordered_json ui_strings() {
  size_t language = language_in_force();
  const TranslationTable* strings = table_at(language);
  const TranslationTable* fallback = table_at(kEnglish);
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["lang"] = std::string(UI_LANGUAGES[language]);
  reply["strings"] = strings ? strings->to_json() : nlohmann::ordered_json(nullptr);
  reply["fallback"] = fallback ? fallback->to_json() : nlohmann::ordered_json(nullptr);
  return reply;
}

}  // namespace morvane
