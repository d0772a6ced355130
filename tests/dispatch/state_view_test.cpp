/*
 * Checks the get_state reply: the order of its keys, its values after a plain start, and how they
 * follow engines, model files, a download, the phase and a waiting update. Most tests go through
 * call(), so the command and the view behind it are covered together; one also builds the view's
 * text straight from app_. Model files are written before start(), while live state is changed
 * after it and read back. The last test follows a settings change into the file and the events
 * sent to windows.
 */
#include <filesystem>

#include "app/state_view.h"
#include "harness.h"
#include "support/fake_engine.h"

namespace morvane::test {
namespace {

using StateViewTest = DispatchTest;

// Returns the keys in iteration order, so comparing the vectors checks order as well as presence.
// A Json type that sorted its keys would put "accel" first and fail.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST_F(StateViewTest, GetStateRepliesTheFifteenKeysInOrder) {
  start();
  Outcome out = call("get_state");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(keys_of(out.value),
            (std::vector<std::string>{"settings", "phase", "models", "model_ready", "model_loading",
                                      "gigaam", "downloading", "devices", "support", "version",
                                      "hotkey_error", "accel", "update_ready", "tray", "model_news"}));
  const Json& v = out.value;
  EXPECT_EQ(keys_of(v["settings"]).size(), kSettingsFieldCount);
  EXPECT_EQ(v["phase"], 0);
  // An ASSERT, because the lines below index elements 0 and 1 and must not run on a shorter array.
  ASSERT_EQ(v["models"].size(), 2u);
  EXPECT_EQ(keys_of(v["models"][0]),
            (std::vector<std::string>{"id", "title", "hint", "file", "size_mb", "downloaded"}));
  EXPECT_EQ(v["models"][0]["title"], "Точная (Whisper Large v3 Turbo)");
  EXPECT_EQ(v["models"][0]["file"], "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(v["models"][1]["id"], "small");
  EXPECT_EQ(v["models"][1]["size_mb"], 181);
  EXPECT_EQ(v["models"][1]["downloaded"], false);
  EXPECT_EQ(v["gigaam"].dump(), R"({"downloaded":false,"ready":false,"size_mb":215})");
  EXPECT_EQ(v["downloading"], nullptr);
  EXPECT_EQ(v["devices"], Json::array());
  EXPECT_EQ(v["version"], "0.3.1");
  EXPECT_EQ(v["update_ready"], nullptr);
  EXPECT_EQ(v["tray"], true);
  EXPECT_EQ(v["model_news"], nullptr);
}

TEST_F(StateViewTest, TextFormKeepsTheSettingsFileForms) {
  start();
  std::string text = state_view_json_text(build_state_view(*app_));
  std::string settings;
  serialize_settings(default_settings(), settings);
  // The prefix match needs the settings byte for byte as serialize_settings writes them, with
  // phase as the very next key.
  EXPECT_TRUE(text.starts_with("{\"settings\":" + settings + ",\"phase\":0,")) << text;
  // Written out again, the reply keeps the 32-bit floats short.
  EXPECT_NE(call("get_state").value.dump().find("\"sound_volume\":0.6,"), std::string::npos);
}

TEST_F(StateViewTest, FollowsTheEnginesFilesDownloadsAndUpdates) {
  // One byte is enough for "downloaded" to become true, although the view still reports 181 MB:
  // the flag does not depend on the file's real size.
  write_file(dir_ / "ggml-small-q5_1.bin", "x");
  write_file(dir_ / "GigaAM" / "v3_e2e_ctc.int8.onnx", "x");
  write_file(dir_ / "GigaAM" / "v3_e2e_ctc_vocab.txt", "x");
  start();
  state().speech.gigaam_engine.set(fake_engine(EngineKind::GigaAm, ""));
  state().speech.model_loading = true;
  state().speech.downloading.set("turbo");
  state().dictation.hotkey_error.set("Не удалось назначить «F1»: x");
  state().dictation.phase = static_cast<uint8_t>(DictationPhase::Processing);
  // Only the version and the notes show up in update_ready; the package bytes stay out of the
  // reply.
  app_->update_cycle().pending.store({UpdateRelease{}, UpdateInfo{"0.4.0", ""}, "pkg"});

  Json v = call("get_state").value;
  EXPECT_EQ(v["phase"], 2);
  EXPECT_EQ(v["models"][0]["downloaded"], false);
  EXPECT_EQ(v["models"][1]["downloaded"], true);
  EXPECT_EQ(v["model_ready"], true);  // GigaAM alone is enough
  EXPECT_EQ(v["model_loading"], true);
  EXPECT_EQ(v["gigaam"].dump(), R"({"downloaded":true,"ready":true,"size_mb":215})");
  EXPECT_EQ(v["downloading"], "turbo");
  EXPECT_EQ(v["hotkey_error"], "Не удалось назначить «F1»: x");
  EXPECT_EQ(v["update_ready"].dump(), R"({"version":"0.4.0","notes":""})");
}

TEST_F(StateViewTest, ModelNewsDismissAlwaysSavesAndBroadcasts) {
  start();
  for (int i = 0; i < 2; ++i) {
    // On the second pass the catalog number in memory is already 1 and the file is gone again, so
    // the file comes back only if the command saves even when nothing changed.
    std::filesystem::remove(dir_ / "settings.json");
    EXPECT_EQ(call("model_news_dismiss").value, nullptr);
    EXPECT_NE(file_text("settings.json").find("\"model_catalog\": 1"), std::string::npos);
  }
  EXPECT_EQ(event_names(), (std::vector<std::string>{"state", "state"}));
  EXPECT_EQ(windows_.sent_events("state")[1].payload["model_news"], nullptr);
  EXPECT_EQ(windows_.sent_events("state")[1].payload["settings"]["model_catalog"], 1);
}

}  // namespace
}  // namespace morvane::test
