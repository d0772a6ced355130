/*
 * Maps the settings record to and from JSON through one table, kFields, whose rows tie a key to a
 * member pointer. Readers start from the default record and overwrite what the input supplies, by
 * key for an object or by row number for an array; the first error ends the read and no partial
 * record comes back. The writers and the report value walk the same table through for_each_value
 * and use main keys only. A new field therefore needs a struct member, a row at the same position
 * and a higher kSettingsFieldCount.
 */
#include "store/settings.h"

#include <algorithm>
#include <bitset>

#include "util/json_read.h"

namespace morvane {

namespace {

using S = Settings;

// Row order is part of the format: element i of an array is read into row i, so inserting or
// moving a row changes what existing arrays mean. One row too many fails to compile, but one too
// few compiles and leaves a last row with an empty key and a null member pointer, which
// decode_field and for_each_value would then use.
constexpr std::array<SettingsField, kSettingsFieldCount> kFields{{
    {"hotkey", "", &S::hotkey},
    {"hotkey_paste_last", "", &S::hotkey_paste_last},
    {"hotkey_note", "", &S::hotkey_note},
    {"speech_lang", "language", &S::speech_lang},
    {"speech_model", "model", &S::speech_model},
    {"gigaam", "", &S::gigaam},
    {"microphone", "", &S::microphone},
    {"boost_mic", "", &S::boost_mic},
    {"give_back_clipboard", "restore_clipboard", &S::give_back_clipboard},
    {"save_history", "", &S::save_history},
    {"private_mode", "", &S::private_mode},
    {"retention_days", "", &S::retention_days},
    {"sounds", "", &S::sounds},
    {"sound_volume", "", &S::sound_volume},
    {"vocabulary", "", &S::vocabulary},
    {"dictionary_hint", "", &S::dictionary_hint},
    {"smart_dictionary", "", &S::smart_dictionary},
    {"builtin_glossary", "", &S::builtin_glossary},
    {"cmd_send", "", &S::cmd_send},
    {"cmd_new_line", "", &S::cmd_new_line},
    {"cmd_undo", "", &S::cmd_undo},
    {"cmd_edit", "", &S::cmd_edit},
    {"cmd_format", "", &S::cmd_format},
    {"remove_sounds", "", &S::remove_sounds},
    {"remove_parasites", "", &S::remove_parasites},
    {"parasite_words", "", &S::parasite_words},
    {"file_save_next", "", &S::file_save_next},
    {"prefer_author_subs", "", &S::prefer_author_subs},
    {"notes_when_no_field", "", &S::notes_when_no_field},
    {"yo_restore", "", &S::yo_restore},
    {"remember_last", "", &S::remember_last},
    {"dictation_mode", "", &S::dictation_mode},
    {"cmd_prefix", "", &S::cmd_prefix},
    {"translate_to", "", &S::translate_to},
    {"translate_always", "", &S::translate_always},
    {"hotkey_translate", "", &S::hotkey_translate},
    {"hotkey_translate_selection", "", &S::hotkey_translate_selection},
    {"hotkey_prompt", "", &S::hotkey_prompt},
    {"hotkey_edit", "", &S::hotkey_edit},
    {"hotkey_cycle_mode", "", &S::hotkey_cycle_mode},
    {"cloud_ai", "", &S::cloud_ai},
    {"cloud_provider", "", &S::cloud_provider},
    {"cloud_model_claude", "", &S::cloud_model_claude},
    {"cloud_model_openai", "", &S::cloud_model_openai},
    {"cloud_model_gemini", "", &S::cloud_model_gemini},
    {"cloud_task_prompts", "", &S::cloud_task_prompts},
    {"cloud_task_modes", "", &S::cloud_task_modes},
    {"cloud_task_summaries", "", &S::cloud_task_summaries},
    {"cloud_task_translation", "", &S::cloud_task_translation},
    {"cloud_stt", "", &S::cloud_stt},
    {"cloud_stt_model", "", &S::cloud_stt_model},
    {"ai_model", "", &S::ai_model},
    {"ai_auto_download", "", &S::ai_auto_download},
    {"meeting_auto", "", &S::meeting_auto},
    {"meeting_auto_stop", "", &S::meeting_auto_stop},
    {"meeting_auto_summary", "", &S::meeting_auto_summary},
    {"hotkey_meeting", "", &S::hotkey_meeting},
    {"duck_volume", "", &S::duck_volume},
    {"trim_silence", "", &S::trim_silence},
    {"save_audio", "", &S::save_audio},
    {"code_auto", "", &S::code_auto},
    {"app_rules_on", "", &S::app_rules_on},
    {"win_commands_on", "", &S::win_commands_on},
    {"hotkey_command", "", &S::hotkey_command},
    {"appearance", "", &S::appearance},
    {"ui_language", "", &S::ui_language},
    {"theme", "", &S::theme},
    {"panel_style", "", &S::panel_style},
    {"glass_transparency", "", &S::glass_transparency},
    {"onboarded", "", &S::onboarded},
    {"auto_update", "", &S::auto_update},
    {"model_catalog", "", &S::model_catalog},
    {"page_folds", "", &S::page_folds},
}};

// Decodes one value into the field by the field's type.
Status decode_field(Settings& s, const SettingsField& field, const Json& value) {
  // The variant alternative held by the row fixes T at compile time, so each member type gets its
  // own instance of this lambda.
  return std::visit(
      [&](auto member) -> Status {
        using T = std::remove_reference_t<decltype(s.*member)>;
        // Only the branch for T is compiled in. A member type without a branch here makes the
        // lambda return void, which stops the build.
        Result<T> r = [&] {
          if constexpr (std::is_same_v<T, std::string>) return decode_string(value);
          if constexpr (std::is_same_v<T, bool>) return decode_bool(value);
          if constexpr (std::is_same_v<T, uint32_t>) return decode_u32(value);
          if constexpr (std::is_same_v<T, int32_t>) return decode_i32(value);
          if constexpr (std::is_same_v<T, float>) return decode_f32(value);
        }();
        if (!r) return err(r.error());
        // Reached only with a good value; on an error the field keeps what it had.
        s.*member = std::move(r).value();
        return {};
      },
      field.member);
}

Result<Settings> decode_named(const Json& object, KeyOrder order) {
  Settings s = default_settings();
  // One bit per row, not per key, so a main key and its alternative collide: "language" followed
  // by "speech_lang" both give row 3, and the second fails as a duplicate of "speech_lang".
  std::bitset<kSettingsFieldCount> set;
  // As no row can be set twice, the order cannot change a successful result; it decides which of
  // several errors is reported.
  for (const auto& [key, value] : members_in_order(object, order)) {
    std::optional<size_t> index = settings_field_index(key);
    // An unknown key is skipped before its value is looked at, so a value of any type is accepted
    // there.
    if (!index) continue;
    if (set[*index]) return err(duplicate_field(kFields[*index].key));
    set[*index] = true;
    if (Status st = decode_field(s, kFields[*index], *value); !st) return err(st.error());
  }
  return s;
}

Result<Settings> decode_positional(const Json& array) {
  Settings s = default_settings();
  // A short array is valid: two elements set hotkey and hotkey_paste_last, and the other fields
  // keep their defaults.
  size_t n = std::min(array.size(), kSettingsFieldCount);
  for (size_t i = 0; i < n; ++i) {
    if (Status st = decode_field(s, kFields[i], array[i]); !st) return err(st.error());
  }
  // Tested after the loop, so with 74 elements a bad value among the first 73 is reported ahead of
  // the length error.
  if (array.size() > kSettingsFieldCount) return err(invalid_length(array.size(), kFewerElements));
  return s;
}

template <class Emit>
void for_each_value(const Settings& s, Emit emit) {
  // Visits rows in table order and hands over each value with its own member type, so emit must
  // accept all five types, usually as a generic lambda.
  for (const SettingsField& f : kFields) {
    std::visit([&](auto member) { emit(f.key, s.*member); }, f.member);
  }
}

}  // namespace

const std::array<SettingsField, kSettingsFieldCount>& settings_fields() {
  return kFields;
}

Settings default_settings() {
  // The values come from the member initialisers of the struct. Both decoders start here, so
  // changing an initialiser also changes what older input without that key loads as.
  return Settings{};
}

Settings clone_settings(const Settings& settings) {
  return settings;
}

std::optional<size_t> settings_field_index(std::string_view key) {
  for (size_t i = 0; i < kFields.size(); ++i) {
    // Without the emptiness test, an empty key in the input would match a row that has no
    // alternative key.
    if (kFields[i].key == key ||
        (!kFields[i].alternative_key.empty() && kFields[i].alternative_key == key)) {
      return i;
    }
  }
  return std::nullopt;
}

Result<Settings> decode_settings(const Json& value, KeyOrder order) {
  if (value.is_object()) return decode_named(value, order);
  if (value.is_array()) return decode_positional(value);
  return err(invalid_type(value, "struct Settings"));
}

Result<Settings> deserialize_settings(std::string_view bytes) {
  Result<Json> parsed = parse_json(bytes, kUserFileReading);
  if (!parsed) return err(parsed.error());
  // A syntax error has already returned above; from here on errors concern the keys and values,
  // met in the order of the file.
  return decode_settings(*parsed, KeyOrder::as_written);
}

Result<Settings> settings_from_value(const Json& args) {
  constexpr std::string_view kArg = "settings", kCommand = "save_settings";
  auto it = args.is_object() ? args.find(kArg) : args.end();
  // The object test is repeated so that the iterator is compared only when it came from find.
  // Arguments that are not an object are reported like an object lacking the key.
  if (!args.is_object() || it == args.end()) {
    return err(invalid_args(kArg, kCommand, missing_required_key(kCommand, kArg)));
  }
  Result<Settings> s = decode_settings(*it, KeyOrder::sorted);
  // Decoding errors are wrapped with the argument and command names, so each rejection from this
  // function has the same form.
  if (!s) return err(invalid_args(kArg, kCommand, s.error()));
  return s;
}

void write_settings(JsonWriter& w, const Settings& settings) {
  w.begin_object();
  for_each_value(settings, [&](std::string_view key, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    w.key(key);
    // Exactly one of these branches is compiled for each member type. Unlike in decode_field, a
    // type without a branch still builds and would leave a key with no value after it.
    if constexpr (std::is_same_v<T, std::string>) w.string(v);
    if constexpr (std::is_same_v<T, bool>) w.boolean(v);
    if constexpr (std::is_same_v<T, uint32_t>) w.unsigned_integer(v);
    if constexpr (std::is_same_v<T, int32_t>) w.integer(v);
    if constexpr (std::is_same_v<T, float>) w.f32(v);
  });
  w.end_object();
}

std::string settings_file_text(const Settings& settings) {
  JsonWriter w(JsonStyle::pretty);
  write_settings(w, settings);
  return w.take();
}

void serialize_settings(const Settings& settings, std::string& out) {
  JsonWriter w(JsonStyle::compact);
  write_settings(w, settings);
  // Text already in out stays in front of the new object.
  out += w.text();
}

Json settings_to_value(const Settings& settings) {
  // The views point at the key literals of kFields, which outlive this vector.
  std::vector<std::pair<std::string_view, Json>> members;
  for_each_value(settings, [&](std::string_view key, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, float>) {
      members.emplace_back(key, Json(static_cast<double>(v)));
    } else {
      members.emplace_back(key, Json(v));
    }
  });
  // Insertion below follows this order. Keys differ from row to row, so an unstable sort gives one
  // fixed result.
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Json value = Json::object();
  for (auto& [key, v] : members) value[std::string(key)] = std::move(v);
  return value;
}

}  // namespace morvane
