/*
 * Covers the two ways into Settings and the three ways out. deserialize_settings reads the text of
 * the settings file, where the tests ask only whether it is accepted; settings_from_value reads a
 * command argument, where the exact error text matters too. Fields absent from the input keep the
 * values of default_settings(). On the way out, the file text and the compact text follow the
 * declared field order, while the report value has its keys sorted.
 */
#include <gtest/gtest.h>

#include "store/settings.h"
#include "util/json_read.h"
#include "util/unicode.h"

namespace morvane {
namespace {

// For texts known to parse: the result is unwrapped without a check.
Json json(std::string_view text) {
  return parse_json(text).value();
}

// The save_settings path: the argument object as the command layer hands it over.
Result<Settings> from_command(std::string_view settings_json) {
  // Wraps the text under the "settings" key that settings_from_value looks up, so the input 5
  // becomes {"settings":5}. The input need not be an object, which lets the tests pass arrays and
  // bare values.
  return settings_from_value(json(R"({"settings":)" + std::string(settings_json) + "}"));
}

TEST(SettingsFile, DefaultsWriteAllKeysInDeclaredOrder) {
  std::string text = settings_file_text(default_settings());
  EXPECT_TRUE(
      text.starts_with("{\n  \"hotkey\": \"Ctrl+Win\",\n  \"hotkey_paste_last\": "
                       "\"Ctrl+Alt+V\",\n"));
  EXPECT_TRUE(text.ends_with("\n  \"model_catalog\": 0,\n  \"page_folds\": \"\"\n}"));
  for (std::string_view line : {"\n  \"sound_volume\": 0.6,\n", "\n  \"duck_volume\": 15,\n",
                                "\n  \"glass_transparency\": 0.7,\n",
                                "\n  \"retention_days\": 0,\n", "\n  \"gigaam\": false,\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // Relies on Json iterating keys in the order of the text, so that position i can be compared
  // with settings_fields()[i]. The count is asserted first, which keeps i inside the field table.
  Json parsed = json(text);
  ASSERT_EQ(parsed.size(), kSettingsFieldCount);
  size_t i = 0;
  for (auto it = parsed.begin(); it != parsed.end(); ++it, ++i) {
    EXPECT_EQ(it.key(), settings_fields()[i].key);
  }
  std::string fillers = default_settings().parasite_words;
  // The text has 57 code points in 98 bytes; the 41 extra bytes belong to multi-byte UTF-8
  // characters. Checking both numbers catches a lost character as well as a damaged encoding.
  EXPECT_EQ(count_scalars(fillers), 57u);
  EXPECT_EQ(fillers.size(), 98u);
}

TEST(SettingsFile, AlternativeKeyIsReadButNeverWritten) {
  // "language" is another accepted name for speech_lang. Saving the settings again moves the value
  // to the declared key.
  Result<Settings> s = deserialize_settings(R"({"language":"en"})");
  ASSERT_TRUE(s.ok());
  Settings expected = default_settings();
  expected.speech_lang = "en";
  EXPECT_EQ(*s, expected);
  std::string text = settings_file_text(*s);
  EXPECT_NE(text.find("\"speech_lang\": \"en\""), std::string::npos);
  EXPECT_EQ(text.find("\"language\""), std::string::npos);
}

TEST(SettingsFile, WholeFileIsRejectedOnAnyFault) {
  // Besides wrong types, the file reader refuses a key given twice, also when once under its other
  // name, a byte order mark, text after the closing brace, a fraction for an integer field even if
  // it is 7.0, and broken JSON inside a key it would otherwise ignore.
  const char* rejected[] = {
      R"({"language":"en","speech_lang":"de"})",
      R"({"hotkey":"A","hotkey":"B"})",
      R"({"sound_volume":"loud"})",
      "\xEF\xBB\xBF{}",
      "{} x",
      R"({"retention_days":7.0})",
      R"({"sound_volume":1e39})",  // no 32-bit float holds it
      R"({"ignored":[1,)",
      "\"text\"",
  };
  for (const char* text : rejected) EXPECT_FALSE(deserialize_settings(text).ok()) << text;

  // An empty array is an array form with no field given, so every default stays. Key names are
  // case-sensitive: "Hotkey" is an unknown key, skipped like "x" with its nested value.
  const char* accepted[] = {"{}", "[]", "{}\n \t\r\n",
                            R"({"Hotkey":"X","x":{"a":[1,{"b":null}]}})"};
  for (const char* text : accepted) {
    Result<Settings> s = deserialize_settings(text);
    ASSERT_TRUE(s.ok()) << text << ": " << s.error();
    EXPECT_EQ(*s, default_settings()) << text;
  }
}

// The range cases sit just past the limits: 4294967296 is one above the largest u32 and
// -2147483649 one below the smallest i32. 1e3 is whole but written as a float, so it is refused
// and named as 1000.0. A field given under both of its names is reported by the declared name,
// whichever was written first. In the array form the first element is hotkey, hence [true] asks
// for a string.
TEST(SettingsCommand, ErrorTextsNameTheFirstBadKeyInByteOrder) {
  const std::string prefix = "invalid args `settings` for command `save_settings`: ";
  struct Case {
    std::string_view input;
    std::string error;
  } cases[] = {
      {R"({"retention_days":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"retention_days":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"retention_days":7.0})", "invalid type: floating point `7.0`, expected u32"},
      {R"({"model_catalog":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"duck_volume":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"hotkey":null})", "invalid type: null, expected a string"},
      {R"({"gigaam":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"sounds":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"sound_volume":"a\"b\n"})", "invalid type: string \"a\\\"b\\n\", expected f32"},
      // Floats are named written out in full, never with an exponent.
      {R"({"sound_volume":-1e39})",
       "invalid type: floating point `-1" + std::string(39, '0') + ".0`, expected f32"},
      {R"({"retention_days":1.5e-7})", "invalid type: floating point `0.00000015`, expected u32"},
      {R"({"vocabulary":[1]})", "invalid type: sequence, expected a string"},
      {R"({"vocabulary":{}})", "invalid type: map, expected a string"},
      {R"({"speech_lang":"de","language":"en"})", "duplicate field `speech_lang`"},
      {R"({"model":"small","speech_model":"turbo"})", "duplicate field `speech_model`"},
      {R"({"restore_clipboard":true,"give_back_clipboard":true})",
       "duplicate field `give_back_clipboard`"},
      // Both are wrong; "hotkey" comes first in byte order although written last.
      {R"({"sounds":1,"hotkey":2})", "invalid type: integer `2`, expected a string"},
      {"\"x\"", "invalid type: string \"x\", expected struct Settings"},
      {"5", "invalid type: integer `5`, expected struct Settings"},
      {"null", "invalid type: null, expected struct Settings"},
      {"[true]", "invalid type: boolean `true`, expected a string"},
  };
  for (const Case& c : cases) {
    Result<Settings> s = from_command(c.input);
    ASSERT_FALSE(s.ok()) << c.input;
    EXPECT_EQ(s.error(), prefix + c.error) << c.input;
  }

  // The command layer keeps the last of a key the page wrote twice; that is no error here.
  Json twice = parse_json(R"({"settings":{"hotkey":"A","hotkey":"B"}})", {false}).value();
  EXPECT_EQ(settings_from_value(twice).value().hotkey, "B");

  // An argument object without "settings" gets the same prefix as a bad field.
  Result<Settings> missing = settings_from_value(json("{}"));
  EXPECT_EQ(missing.error(), prefix + "command save_settings missing required key settings");
}

TEST(SettingsCommand, ArrayFormFillsFieldsInDeclaredOrder) {
  // The changed values run from hotkey, the first field, to page_folds, the last, so a shift in
  // positions would show as a wrong value or type.
  Settings custom = default_settings();
  custom.hotkey = "Alt+Q";
  custom.retention_days = 7;
  custom.sound_volume = 0.35f;
  custom.duck_volume = -1;
  custom.ui_language = "de";
  custom.model_catalog = 1;
  custom.page_folds = "lang:0,mic:1";
  // Writing the settings out and dropping the keys gives the array form in declared order, without
  // a second field list here that would need updating with each new field.
  Json named = json(settings_file_text(custom));
  Json all = Json::array();
  for (auto& [key, value] : named.items()) all.push_back(value);

  Result<Settings> full = from_command(all.dump());
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(*full, custom);

  // A short array fills only the leading fields: "C" lands in the third, hotkey_note, and
  // speech_lang keeps its default "ru".
  Result<Settings> three = from_command(R"(["A","B","C"])");
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(three->hotkey_note, "C");
  EXPECT_EQ(three->speech_lang, "ru");

  // One element more than there are fields is an error, although fewer are fine.
  all.push_back(true);
  EXPECT_EQ(from_command(all.dump()).error(),
            "invalid args `settings` for command `save_settings`: invalid length " +
                std::to_string(kSettingsFieldCount + 1) + ", expected fewer elements in array");
}

TEST(SettingsValues, NumbersReadAndWriteInTheirExactForms) {
  Result<Settings> s = from_command(
      R"({"sound_volume":1,"duck_volume":-1,"retention_days":7,"microphone":"Микрофон"})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->retention_days, 7u);
  std::string text = settings_file_text(*s);
  EXPECT_NE(text.find("\"sound_volume\": 1.0,"), std::string::npos);
  EXPECT_NE(text.find("\"duck_volume\": -1,"), std::string::npos);
  EXPECT_NE(text.find("\"microphone\": \"Микрофон\","), std::string::npos);
  EXPECT_EQ(deserialize_settings(text).value(), *s);
}

TEST(SettingsValues, StateViewAndReportForms) {
  std::string compact;
  serialize_settings(default_settings(), compact);
  EXPECT_TRUE(compact.starts_with(R"({"hotkey":"Ctrl+Win","hotkey_paste_last":"Ctrl+Alt+V",)"));
  // Here the 32-bit float is written in its short form, 0.6. The report further down holds the
  // same value widened to a double, which shows the rounding of the float: 0.6000000238418579.
  EXPECT_NE(compact.find(R"("sound_volume":0.6,)"), std::string::npos);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_EQ(compact.find("\": "), std::string::npos);

  Json report = settings_to_value(default_settings());
  ASSERT_EQ(report.size(), kSettingsFieldCount);
  std::vector<std::string> keys;
  for (auto& [key, value] : report.items()) keys.push_back(key);
  // The report is sorted by key, so its first key is "ai_auto_download" and not "hotkey", which
  // leads the declared order.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "ai_auto_download");
  EXPECT_EQ(keys.back(), "yo_restore");
  std::string printed = to_json_text(report, JsonStyle::compact);
  EXPECT_NE(printed.find(R"("sound_volume":0.6000000238418579)"), std::string::npos);
  EXPECT_NE(printed.find(R"("glass_transparency":0.699999988079071)"), std::string::npos);
}

}  // namespace
}  // namespace morvane
