/*
 * Calls the commands that reach outside the app, such as opening addresses and folders, autostart
 * and window handling, along with a few that report or reset its setup. The simulated desktop
 * records what was asked of it and can be told to fail. Many of these commands reply null whether
 * or not they did anything, so the tests look at the recorded calls, windows, files and events for
 * the real effect. The state is built in SetUp, before any call.
 */
#include <filesystem>

#include "harness.h"
#include "support/fake_engine.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;
using sim::OpenCall;
using sim::OpenKind;

class ShellCommands : public DispatchTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(ShellCommands, OpenUrlOpensOnlyTheAllowedAddresses) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://x", true},
      {"mailto:", true},
      {"mailto:a@b.c?subject=x&body=y", true},
      {"ms-settings:privacy-microphone", true},
      {"http://x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://x", false},
      {"ms-settings:privacy-microphone2", false},
      {"ms-settings:privacy-webcam", false},
  };
  std::vector<OpenCall> expected;
  for (const Case& c : cases) {
    Outcome out = call("open_url", {{"url", c.url}});
    // A refused address gets the same successful null as an opened one; the page cannot tell them
    // apart, and only the opener's record does.
    EXPECT_TRUE(out.ok) << c.url;
    EXPECT_EQ(out.value, nullptr) << c.url;
    if (c.opened) expected.push_back({OpenKind::Url, c.url});
  }
  EXPECT_EQ(sim_.opener.calls(), expected);
  // A failure of the opener itself is kept from the page as well.
  sim_.opener.fail_with("no browser");
  EXPECT_EQ(call("open_url", {{"url", "https://x"}}).value, nullptr);
}

TEST_F(ShellCommands, FoldersAndFilesAreShownAndFailuresAreSilent) {
  EXPECT_EQ(call("open_data_dir").value, nullptr);
  EXPECT_EQ(call("open_audio_dir").value, nullptr);
  EXPECT_TRUE(fs::is_directory(dir_ / "Audio"));
  write_file(dir_ / "Audio" / "a.wav", "x");
  EXPECT_EQ(call("reveal", {{"path", (dir_ / "Audio" / "a.wav").string()}}).value, nullptr);
  // The file does not exist, so the reply is still null but no Reveal is recorded: four commands
  // leave three opener calls.
  EXPECT_EQ(call("reveal", {{"path", (dir_ / "gone.wav").string()}}).value, nullptr);
  EXPECT_EQ(sim_.opener.calls(),
            (std::vector<OpenCall>{{OpenKind::Folder, dir_.path().string()},
                                   {OpenKind::Folder, (dir_ / "Audio").string()},
                                   {OpenKind::Reveal, (dir_ / "Audio" / "a.wav").string()}}));
  EXPECT_TRUE(windows_.sent_events().empty());
}

TEST_F(ShellCommands, AutostartIsReadAndSwitched) {
  EXPECT_EQ(call("get_autostart").value, false);
  EXPECT_EQ(call("set_autostart", {{"on", true}}).value, nullptr);
  EXPECT_EQ(call("get_autostart").value, true);
  // The same failure shows in two ways: reading falls back to false, while switching hands the
  // error text to the page.
  sim_.autostart.fail_with("no autostart folder");
  EXPECT_EQ(call("get_autostart").value, false);  // cannot tell
  Outcome out = call("set_autostart", {{"on", false}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, "no autostart folder");
}

TEST_F(ShellCommands, FinishOnboardingSavesAndBroadcastsEachTime) {
  for (int i = 0; i < 2; ++i) {
    // Removing the file each time makes the second round prove its own write, although onboarded
    // is already true by then.
    fs::remove(dir_ / "settings.json");
    EXPECT_EQ(call("finish_onboarding").value, nullptr);
    EXPECT_NE(file_text("settings.json").find("\"onboarded\": true"), std::string::npos);
  }
  EXPECT_EQ(event_names(), (std::vector<std::string>{"state", "state"}));
  EXPECT_EQ(windows_.sent_events("state")[1].payload["settings"]["onboarded"], true);
}

TEST_F(ShellCommands, GigaamDeleteWithNothingThereStillTurnsItOff) {
  {
    auto store = state().store.lock();
    // Only the flag is set, with no engine and no model folder, so the command has nothing to
    // delete and must still save and broadcast the change.
    store->settings.gigaam = true;
  }
  EXPECT_EQ(call("gigaam_delete").value, nullptr);
  EXPECT_FALSE(settings_snapshot(*app_).gigaam);
  EXPECT_NE(file_text("settings.json").find("\"gigaam\": false"), std::string::npos);
  EXPECT_EQ(event_names(), std::vector<std::string>{"state"});
}

TEST_F(ShellCommands, GigaamDeleteDropsTheEngineAndItsFiles) {
  // One file makes the folder exist; the command has to remove the folder as a whole, not just the
  // model in it.
  write_file(dir_ / "GigaAM" / "v3_e2e_ctc.int8.onnx", "x");
  // The loaded engine must leave its slot too, or the app would go on holding a model whose files
  // are deleted.
  state().speech.gigaam_engine.set(fake_engine(EngineKind::GigaAm, ""));
  EXPECT_EQ(call("gigaam_delete").value, nullptr);
  EXPECT_EQ(state().speech.gigaam_engine.get(), nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "GigaAM"));
  EXPECT_EQ(windows_.sent_events("state")[0].payload["gigaam"]["ready"], false);
}

TEST_F(ShellCommands, AiInfoShowsTheTablesAndWhichKeysAreStored) {
  ASSERT_TRUE(sim_.credentials.write("Morvane/openai", {"Morvane", "sk-1"}));
  ASSERT_TRUE(sim_.credentials.write("Morvane/gemini", {"Morvane", ""}));  // empty: no key
  Json info = call("ai_info").value;
  std::vector<std::string> keys;
  // Json is an ordered type, so the keys come in the order they were inserted and the comparison
  // fixes that order.
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"providers", "modes", "keys", "local_ready", "stt_models"}));
  // Each pair holds a provider and whether a key is stored. claude has no credential and gemini an
  // empty one, and both count as false; the keys themselves are not in the reply.
  EXPECT_EQ(info["keys"].dump(), R"([["claude",false],["openai",true],["gemini",false]])");
  EXPECT_EQ(info["local_ready"], false);
  EXPECT_EQ(info["providers"].size(), 3u);
  EXPECT_EQ(info["providers"][1]["models"][0].dump(),
            R"({"id":"gpt-5.5","title":"GPT-5.5 · лучшее качество"})");
  EXPECT_EQ(info["modes"].size(), 7u);
  EXPECT_EQ(info["modes"][4]["id"], "promptChat");
  EXPECT_EQ(info["stt_models"][0][0], "gpt-transcribe");
}

TEST_F(ShellCommands, CallPromptCloseAndDavinciUninstallAlwaysReplyNull) {
  WindowDefinition prompt;
  prompt.label = "callprompt";
  ASSERT_TRUE(windows_.create(prompt));
  EXPECT_EQ(call("meeting_prompt_close").value, nullptr);
  EXPECT_FALSE(windows_.exists("callprompt"));
  // The window is already gone at the second call, and closing it again is no error.
  EXPECT_EQ(call("meeting_prompt_close").value, nullptr);
  EXPECT_EQ(call("davinci_uninstall").value, nullptr);
}

TEST_F(ShellCommands, WindowHotkeyHidesMainOnlyForTheChord) {
  WindowDefinition main;
  main.label = "main";
  ASSERT_TRUE(windows_.create(main));
  ASSERT_TRUE(windows_.show("main"));
  EXPECT_EQ(call("window_hotkey", {{"down", true}}).value, nullptr);
  // The press hides main and masks the input once. The release that follows adds no second mask,
  // as the count at the end is still 1.
  EXPECT_FALSE(windows_.is_visible("main").value());
  EXPECT_EQ(sim_.input_hooks.masks(), 1);
  EXPECT_EQ(call("window_hotkey", {{"down", false}}).value, nullptr);

  // The lock lasts only for this statement, so it is free again before the next command runs.
  state().store.lock()->settings.hotkey = "Alt+D";
  // The first press hid the window, so it has to be shown again before the second one can prove
  // that it stays.
  ASSERT_TRUE(windows_.show("main"));
  EXPECT_EQ(call("window_hotkey", {{"down", true}}).value, nullptr);
  EXPECT_TRUE(windows_.is_visible("main").value());
  EXPECT_EQ(sim_.input_hooks.masks(), 1);
}

TEST_F(ShellCommands, UiStringsFollowTheLanguage) {
  Json reply = call("ui_strings").value;
  EXPECT_EQ(reply["lang"], "ru");
  // For ru the reply carries null in place of a table of strings.
  EXPECT_EQ(reply["strings"], nullptr);
}

}  // namespace
}  // namespace morvane::test
