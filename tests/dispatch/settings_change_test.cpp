/*
 * Drives save_settings with whole settings records and checks what each change sets off: the file,
 * the events, the hot keys, the history and the speech engines. SetUp brings the hot keys into
 * force, adds F9 as a marker and removes the settings file, so a test can tell a new registration
 * round and a new write from what was there before. Each save passes through JSON and the
 * dispatcher, as one from a page does. Tests then compare the stored settings, the simulated
 * desktop and the order of events.
 */
#include <filesystem>

#include "app/settings_change.h"
#include "dictation/hotkeys.h"
#include "harness.h"
#include "support/fake_engine.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

class SaveSettings : public DispatchTest {
 protected:
  void SetUp() override {
    // The state has to exist first: the registration below reads the dictation state and the
    // current settings from it.
    start();
    // The hot keys of the stored settings are in force, and F9 stands for a registration that
    // only a new registration round would drop.
    ASSERT_FALSE(
        register_shortcuts(*app_->platform().shortcuts, app_->state().dictation, current()));
    ASSERT_TRUE(sim_.shortcuts.register_shortcut("F9"));
    registered_ = sim_.shortcuts.registered();
    // With the file gone, finding it later proves that the save under test wrote it.
    fs::remove(dir_ / "settings.json");
  }
  Settings current() { return settings_snapshot(*app_); }
  // Sends the complete record, serialized and parsed again, so fields a test leaves alone arrive
  // with their current values instead of falling back to defaults.
  Outcome save(const Settings& s) {
    std::string text;
    serialize_settings(s, text);
    return call("save_settings", {{"settings", Json::parse(text)}});
  }

  // The shortcuts in force at the end of SetUp, F9 included.
  std::vector<std::string> registered_;
};

TEST_F(SaveSettings, UnchangedRecordWritesAndBroadcastsOnly) {
  // An old error that must survive: no hot key changed, so nothing may register again or clear it.
  // F9 in the list below shows the same.
  state().dictation.hotkey_error.set("old error");
  Outcome out = save(current());
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.value, nullptr);
  EXPECT_EQ(file_text("settings.json"), settings_file_text(default_settings()));
  EXPECT_EQ(event_names(), std::vector<std::string>{"state"});
  EXPECT_EQ(sim_.shortcuts.registered(), registered_);
  EXPECT_EQ(state().dictation.hotkey_error.get(), "old error");
}

// The data folder cannot take the file (a file stands in its place, which stops root too): the
// page hears the failure, the new settings are in force and broadcast, and a later save writes
// them.
TEST_F(SaveSettings, UnwritableFileIsReportedAndTheChangeStaysInForce) {
  const fs::path away = dir_.path().string() + "-away";
  // The folder moves aside first, because a file can take its path only when the path is free.
  fs::rename(dir_.path(), away);
  write_file(dir_.path(), "not a folder");
  Settings next = current();
  next.sound_volume = 0.25f;
  Outcome out = save(next);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.value.get<std::string>().starts_with("Не удалось сохранить: ")) << out.value;
  // The failed write is not rolled back in memory.
  EXPECT_EQ(current(), next);
  EXPECT_EQ(event_names(), std::vector<std::string>{"state"});

  fs::remove(dir_.path());
  fs::rename(away, dir_.path());
  // This record equals the one in force, yet it must still be written: the disk has not caught up
  // with memory.
  EXPECT_TRUE(save(current()).ok);
  EXPECT_EQ(file_text("settings.json"), settings_file_text(next));
}

TEST_F(SaveSettings, LanguageChangeIsAnnouncedBeforeTheState) {
  std::vector<Json> heard;  // the tray listens on the host side
  // The listener fills a local vector by reference, so the host side is checked apart from the
  // events sent to windows.
  windows_.listen("lang-changed", [&](const Json& payload) { heard.push_back(payload); });
  Settings next = current();
  next.ui_language = "en";
  EXPECT_TRUE(save(next).ok);
  EXPECT_EQ(heard, std::vector<Json>{"en"});
  // Comparing the whole list fixes the order: whoever handles state can count on the language
  // having been announced.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"lang-changed", "state"}));
  EXPECT_EQ(windows_.sent_events("lang-changed")[0].payload, "en");
  EXPECT_EQ(current_ui_language(), "en");
  EXPECT_EQ(windows_.sent_events("state")[0].payload["settings"]["ui_language"], "en");
}

TEST_F(SaveSettings, RefusedHotKeyStoresNothingAndKeepsTheOldKeys) {
  {
    // The block ends the lock before the settings are read again through current().
    auto store = state().store.lock();
    store->settings.hotkey_prompt = "Alt+5";
  }
  const Settings before = current();
  // Changing the stored field registers nothing by itself. This round puts Alt+5 in force, so
  // there is a working old key to fall back to.
  ASSERT_FALSE(register_shortcuts(*app_->platform().shortcuts, app_->state().dictation, before));
  std::vector<std::string> old_keys = sim_.shortcuts.registered();
  Settings next = default_settings();  // the prompt key back on Alt+2, the sounds off
  next.sounds = false;
  sim_.shortcuts.refuse("Alt+2", "занято другой программой");
  // Cleared beforehand, so that the check after the save shows a refusal goes only into the reply
  // and is not kept as the standing error.
  state().dictation.hotkey_error.set(std::nullopt);

  Outcome out = save(next);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, "Не удалось назначить «Alt+2»: занято другой программой");
  EXPECT_EQ(current(), before);
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  EXPECT_TRUE(windows_.sent_events().empty());
  EXPECT_EQ(state().dictation.hotkey_error.get(), std::nullopt);
  EXPECT_TRUE(sim_.shortcuts.is_registered("Alt+5"));
  // The full list is compared, so a refusal halfway through must neither lose an old key nor leave
  // a new one behind.
  EXPECT_EQ(sim_.shortcuts.registered(), old_keys);
}

TEST_F(SaveSettings, RefusedMainKeyAsksForAnotherCombination) {
  Settings next = current();
  next.hotkey = "Ctrl+Alt+Q";
  sim_.shortcuts.refuse("Ctrl+Alt+Q", "busy");
  // Unlike the refusal of the prompt key above, the main key's message ends with a request to
  // choose another combination.
  EXPECT_EQ(save(next).value,
            "Не удалось назначить «Ctrl+Alt+Q»: busy. Выберите другое сочетание.");
  EXPECT_TRUE(app_->state().dictation.chord_enabled.load());  // the old main key is the chord again
}

TEST_F(SaveSettings, NewHotKeysAreRegisteredAndClearTheError) {
  state().dictation.hotkey_error.set("old error");
  Settings next = current();
  next.hotkey = "Ctrl+Shift+Space";
  next.hotkey_translate_selection = "Alt+4";
  EXPECT_TRUE(save(next).ok);
  // A main key that is an ordinary combination turns the chord off.
  EXPECT_FALSE(app_->state().dictation.chord_enabled.load());
  EXPECT_TRUE(sim_.shortcuts.is_registered("Alt+4"));
  EXPECT_FALSE(sim_.shortcuts.is_registered("Alt+1"));
  // The marker from SetUp is gone, which shows that a full new round took place.
  EXPECT_FALSE(sim_.shortcuts.is_registered("F9"));
  EXPECT_EQ(state().dictation.hotkey_error.get(), std::nullopt);
  EXPECT_EQ(windows_.sent_events("state").back().payload["hotkey_error"], nullptr);
  app_->state().dictation.chord_enabled.store(true);
}

TEST_F(SaveSettings, RetentionChangePrunesTheHistory) {
  int64_t now = sim_.clock.unix_seconds();
  {
    // The entries are dated by the simulated clock. With 7 days kept, the limit is 604800 seconds;
    // the old entry is 691200 seconds back and falls out, the new one stays.
    auto store = state().store.lock();
    store->history = {Entry{now, "new", 0, "dictation", {}},
                      Entry{now - 8 * 86400, "old", 0, "dictation", {}}};
  }
  Settings next = current();
  next.retention_days = 7;
  EXPECT_TRUE(save(next).ok);
  // History writes finish after the reply, so the file may be read only after this wait.
  wait_for_history();
  EXPECT_EQ(call("get_history").value.size(), 1u);
  EXPECT_NE(file_text("history.json").find("\"new\""), std::string::npos);
}

TEST_F(SaveSettings, MissingKeysTakeTheirDefaults) {
  {
    auto store = state().store.lock();
    // A stored value that differs from the expected defaults. It would survive if the save merged
    // the keys it got into the old record; the record is replaced instead.
    store->settings.sounds = false;
  }
  EXPECT_TRUE(call("save_settings", {{"settings", {{"theme", "light"}}}}).ok);
  Settings expected = default_settings();
  expected.theme = "light";
  EXPECT_EQ(current(), expected);
}

TEST_F(SaveSettings, EngineSettingsEmptyTheirSlotsWhenNothingCanLoad) {
  // Both slots are filled, so that finding them empty afterwards is the work of the save.
  state().speech.whisper_engine.set(fake_engine(EngineKind::Whisper, "turbo"));
  state().speech.gigaam_engine.set(fake_engine(EngineKind::GigaAm, ""));
  {
    auto store = state().store.lock();
    // GigaAM is on in the stored record, so turning it off below is a real change.
    store->settings.gigaam = true;
  }
  Settings next = current();
  next.speech_model = "small";  // its file is missing
  next.gigaam = false;
  EXPECT_TRUE(save(next).ok);
  EXPECT_EQ(state().speech.whisper_engine.get(), nullptr);
  EXPECT_EQ(state().speech.gigaam_engine.get(), nullptr);
  EXPECT_EQ(windows_.sent_events("state").back().payload["model_ready"], false);
}

}  // namespace
}  // namespace morvane::test
