// A dictation whose recognition fails keeps its clip as a WAV in "Audio" and says where; a
// cancelled, silent or too short one keeps nothing.
#include <gtest/gtest.h>

#include "dictation/controller.h"
#include "dictation/pipeline.h"
#include "dictation/stop.h"
#include "dictation/wav.h"
#include "dictation_harness.h"
#include "support/small_disk.h"
#include "util/files.h"
#include "util/i18n.h"

namespace morvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

class KeptRecording : public ::testing::Test {
 protected:
  KeptRecording() {
    // The clip as recognition gets it, to compare with the file.
    h.whisper->work = [this](std::span<const float> samples, const ClipRequest&) {
      std::lock_guard lock(mu);
      heard.assign(samples.begin(), samples.end());
    };
  }
  void record(const std::vector<float>& clip, Millis hold) {
    ASSERT_TRUE(start_dictation(h, false));
    h.speak(clip);
    h.advance(hold);
    stop_dictation(h);
  }
  fs::path audio() { return h.store().lock()->data_dir / "Audio"; }
  std::vector<fs::path> recordings() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(audio(), ec)) out.push_back(e.path());
    return out;
  }
  // The one recording, holding exactly the clip recognition got.
  fs::path only_recording_of_heard_clip() {
    std::vector<fs::path> files = recordings();
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return {};
    std::lock_guard lock(mu);
    EXPECT_FALSE(heard.empty());
    EXPECT_EQ(read_file_bytes(files[0]).value(), encode_wav(heard));
    return files[0];
  }
  std::vector<std::string> notices() { return h.log().notices; }

  TestDictationHost h;
  std::mutex mu;
  std::vector<float> heard;
};

TEST_F(KeptRecording, AFailedRecognitionKeepsTheClipAndNamesIt) {
  struct Case {
    const char* name;
    double voiced;
    std::vector<std::optional<std::string>> answers;  // none: the attempt fails with "boom"
  };
  for (const Case& c : {
           Case{"engine error", 1.0, {std::nullopt}},
           // Too short, and every retry fails: the empty text came from errors.
           Case{"retries failed", 3.0, {"", std::nullopt, std::nullopt, std::nullopt}},
       }) {
    SCOPED_TRACE(c.name);
    fs::remove_all(audio());
    auto answers = std::make_shared<std::vector<std::optional<std::string>>>(c.answers);
    h.whisper->script([answers](const ClipRequest&) -> Result<std::string> {
      std::optional<std::string> a = answers->empty() ? std::nullopt : answers->front();
      if (!answers->empty()) answers->erase(answers->begin());
      if (!a) return err("boom");
      return *a;
    });
    record(TestDictationHost::speech_clip(c.voiced), Millis(int(c.voiced * 1000) + 1000));
    ASSERT_TRUE(h.settle());
    fs::path kept = only_recording_of_heard_clip();
    EXPECT_EQ(notices().back(), t_format(kRecognitionFailedKeptText, {"boom", kept.string()}));
    EXPECT_EQ(h.log().sounds.back(), "misrecognition");
    EXPECT_EQ(h.sim.field.text(), "");
  }
}

TEST_F(KeptRecording, NoModelKeepsTheClip) {
  h.whisper = nullptr;
  h.loading = true;
  record(TestDictationHost::speech_clip(1.0), 2s);
  h.advance(61s);
  h.loading = false;
  ASSERT_TRUE(h.settle());
  std::vector<fs::path> files = recordings();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(notices(),
            std::vector<std::string>{t_format(kModelNotLoadedKeptText, {files[0].string()})});
}

// The watchdog keeps the clip the pipeline still holds; the late text changes nothing.
TEST_F(KeptRecording, TheProcessingTimeoutKeepsTheClip) {
  h.whisper->answer("Слишком поздно", 95s);
  record(TestDictationHost::speech_clip(1.0), 2s);
  ASSERT_TRUE(h.run_until([&] { return !notices().empty(); }));
  fs::path kept = only_recording_of_heard_clip();
  EXPECT_EQ(notices(), std::vector<std::string>{t_format(kTimeoutKeptText, {kept.string()})});
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(recordings().size(), 1u);
  EXPECT_EQ(notices().size(), 1u);
}

// A user who keeps every recording gets the one file in "Audio", not a second one on failure.
TEST_F(KeptRecording, ARecordingSavedAtTheStopIsTheOneNamed) {
  h.set([](Settings& s) { s.save_audio = true; });
  h.whisper->script([](const ClipRequest&) -> Result<std::string> { return err("boom"); });
  record(TestDictationHost::speech_clip(1.0), 2s);
  ASSERT_TRUE(h.settle());
  fs::path kept = only_recording_of_heard_clip();
  EXPECT_EQ(kept.parent_path(), audio());
  EXPECT_EQ(notices(), std::vector<std::string>{
                           t_format(kRecognitionFailedKeptText, {"boom", kept.string()})});
}

// A user who keeps every recording is told when the disk has no room for this one; the text is
// delivered all the same and no partial file is left behind.
TEST_F(KeptRecording, ARecordingTheDiskHasNoRoomForIsReported) {
  SmallDisk disk(audio(), 16 * 1024);
  ASSERT_TRUE(disk.ok());
  h.set([](Settings& s) { s.save_audio = true; });
  h.whisper->answer("Привет");
  record(TestDictationHost::speech_clip(2.0), 3s);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.sim.field.text(), "Привет");
  EXPECT_TRUE(recordings().empty());
  EXPECT_EQ(notices(), std::vector<std::string>{std::string(kRecordingNotSavedText)});
}

TEST_F(KeptRecording, NothingIsKeptWhenNothingFailedOrTheUserChoseSo) {
  // Recognised and delivered.
  h.whisper->answer("Привет");
  record(TestDictationHost::speech_clip(1.0), 2s);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h.sim.field.text(), "Привет");

  // Silence, and a tap too short to hold anything.
  record(std::vector<float>(32000, 0.0f), 2s);
  ASSERT_TRUE(h.settle());
  record(TestDictationHost::speech_clip(0.1, 0.0), 200ms);
  ASSERT_TRUE(h.settle());

  // Escape while recording, and during a recognition that then fails.
  h.whisper->script([this](const ClipRequest&) -> Result<std::string> {
    h.sim.clock.sleep_for(5s);
    return err("boom");
  });
  ASSERT_TRUE(start_dictation(h, false));
  h.speak(TestDictationHost::speech_clip(1.0));
  h.advance(2s);
  cancel_dictation(h);
  record(TestDictationHost::speech_clip(1.0), 2s);
  h.advance(1s);
  cancel_dictation(h);
  ASSERT_TRUE(h.settle());
  h.advance(100s);  // the watchdogs come and go

  // Private mode: the failure is told as before, and nothing is written.
  h.set([](Settings& s) { s.private_mode = true; });
  record(TestDictationHost::speech_clip(1.0), 2s);
  ASSERT_TRUE(h.settle());
  h.whisper->answer("Поздно", 95s);
  record(TestDictationHost::speech_clip(1.0), 2s);
  ASSERT_TRUE(h.settle());

  EXPECT_TRUE(recordings().empty());
  EXPECT_EQ(notices(), (std::vector<std::string>{
                           "Не слышно голоса. Проверьте микрофон", "Не получилось распознать: boom",
                           "Обработка заняла слишком долго. Попробуйте ещё раз"}));
}

}  // namespace
}  // namespace morvane
