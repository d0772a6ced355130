// The user's 73 settings: the record with its defaults, the reading rules shared by
// "settings.json" and the save_settings argument, and the three text forms it is written in.
//
// The live record sits in the DataStore behind the main lock; everyone else works on a copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "store/json_decode.h"
#include "util/json_text.h"
#include "util/result.h"

namespace morvane {

// Fields in declared order: the order of every writer and of the positional (array) form.
struct Settings {
  std::string hotkey = "Ctrl+Win";
  std::string hotkey_paste_last = "Ctrl+Alt+V";
  std::string hotkey_note;
  std::string speech_lang = "ru";
  std::string speech_model = "turbo";
  bool gigaam = false;
  std::string microphone;
  bool boost_mic = false;
  bool give_back_clipboard = true;
  bool save_history = true;
  bool private_mode = false;
  uint32_t retention_days = 0;
  bool sounds = true;
  float sound_volume = 0.6f;
  std::string vocabulary;
  bool dictionary_hint = true;
  bool smart_dictionary = true;
  bool builtin_glossary = true;
  bool cmd_send = true;
  bool cmd_new_line = true;
  bool cmd_undo = true;
  bool cmd_edit = true;
  bool cmd_format = true;
  bool remove_sounds = true;
  bool remove_parasites = false;
  std::string parasite_words = "ну, как бы, короче, типа, в общем, это самое, так сказать";
  bool file_save_next = true;
  bool prefer_author_subs = true;
  bool notes_when_no_field = true;
  bool yo_restore = true;
  std::string remember_last;
  std::string dictation_mode = "plain";
  bool cmd_prefix = true;
  std::string translate_to = "en";
  bool translate_always = false;
  std::string hotkey_translate = "Ctrl+Alt+T";
  std::string hotkey_translate_selection = "Alt+1";
  std::string hotkey_prompt = "Alt+2";
  std::string hotkey_edit = "Ctrl+Alt+E";
  std::string hotkey_cycle_mode = "Ctrl+Alt+M";
  bool cloud_ai = false;
  std::string cloud_provider = "claude";
  std::string cloud_model_claude;
  std::string cloud_model_openai;
  std::string cloud_model_gemini;
  bool cloud_task_prompts = true;
  bool cloud_task_modes = false;
  bool cloud_task_summaries = false;
  bool cloud_task_translation = false;
  bool cloud_stt = false;
  std::string cloud_stt_model = "gpt-transcribe";
  std::string ai_model = "qwen35-4b";
  bool ai_auto_download = true;
  std::string meeting_auto = "ask";
  bool meeting_auto_stop = true;
  bool meeting_auto_summary = true;
  std::string hotkey_meeting;
  int32_t duck_volume = 15;
  bool trim_silence = false;
  bool save_audio = false;
  bool code_auto = true;
  bool app_rules_on = true;
  bool win_commands_on = true;
  std::string hotkey_command = "Ctrl+Alt+Space";
  std::string appearance = "system";
  std::string ui_language;
  std::string theme = "graphite";
  std::string panel_style = "glass";
  float glass_transparency = 0.7f;
  bool onboarded = false;
  bool auto_update = true;
  uint32_t model_catalog = 0;
  // The folds of the main window's pages the user opened or closed: "name:1,name:0".
  std::string page_folds;

  bool operator==(const Settings&) const = default;
};

inline constexpr size_t kSettingsFieldCount = 73;

// One field: its key, its alternative key accepted only when reading (or empty), its member.
struct SettingsField {
  using Member = std::variant<std::string Settings::*, bool Settings::*, uint32_t Settings::*,
                              int32_t Settings::*, float Settings::*>;
  std::string_view key;
  std::string_view alternative_key;
  Member member;
};

const std::array<SettingsField, kSettingsFieldCount>& settings_fields();

Settings default_settings();
Settings clone_settings(const Settings& settings);

// The field a key names: exact bytes, main or alternative key; nullopt for any other key.
std::optional<size_t> settings_field_index(std::string_view key);

// Reads a Settings from a JSON object (named) or array (positional). Missing fields take their
// defaults; a field given twice (also as main and alternative key) or any bad value fails it all.
Result<Settings> decode_settings(const Json& value, KeyOrder order);

// The bytes of "settings.json": strict JSON, a key written twice is an error.
Result<Settings> deserialize_settings(std::string_view bytes);

// The save_settings argument `settings` from the command's argument object; the error is the
// command's rejection text.
Result<Settings> settings_from_value(const Json& args);

// The 73 members under their main keys in declared order.
void write_settings(JsonWriter& writer, const Settings& settings);
std::string settings_file_text(const Settings& settings);             // pretty, for the file
void serialize_settings(const Settings& settings, std::string& out);  // appends the compact form
// A JSON value for the diagnostic report: members in ascending byte order of their keys, and the
// 32-bit floats widened to 64 bits (0.6 prints as 0.6000000238418579).
Json settings_to_value(const Settings& settings);

}  // namespace morvane
