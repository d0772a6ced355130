// The whisper engine on the generated random-weight model: loading, clips, long audio with
// progress and abort, and the device the engine's log names.
#include "speech/whisper_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "speech/catalog.h"
#include "speech/clip_recognition.h"
#include "speech/compute_device.h"
#include "speech/engine_loading.h"
#include "speech/gigaam_engine.h"
#include "speech/long_audio.h"

namespace morvane {
namespace {

// A 440 Hz sine at 16,000 samples per second, so n samples last n / 16000 seconds: 8000 make half
// a second. Zero gives an empty clip.
std::vector<float> tone(size_t n) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i) / 16000.0f);
  return s;
}

// Records every reported fraction and, when asked to abort, raises the cancel flag from inside the
// report. The flag is shared with the job, so the cancel arrives at a known point of the work
// rather than after some delay. The job holds a plain pointer to this object, which therefore has
// to outlive the transcription call.
class AbortOnReport final : public LongAudioProgress {
 public:
  explicit AbortOnReport(CancelFlag flag, bool abort) : flag_(std::move(flag)), abort_(abort) {}
  void report(double fraction) override {
    seen.push_back(fraction);
    if (abort_) flag_->store(true);
  }
  std::vector<double> seen;

 private:
  CancelFlag flag_;
  bool abort_;
};

// The model is loaded once and shared by the tests of this suite, so a test must not leave the
// engine changed for the next one. The log hook is installed before the load, so that what the
// engine logs while loading can reach it. The engine is released at the end of the suite instead
// of during static destruction.
class WhisperEngineRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    install_whisper_log_hook();
    auto engine = load_whisper_model(MORVANE_WHISPER_FIXTURE, "small");
    ASSERT_TRUE(engine.ok()) << engine.error();
    engine_ = *engine;
  }
  static void TearDownTestSuite() { engine_.reset(); }
  static inline EngineRef engine_;
};

TEST_F(WhisperEngineRun, ClipsOfAnyLengthGiveTheModelsWord) {
  EXPECT_EQ(engine_->kind(), EngineKind::Whisper);
  EXPECT_EQ(engine_->model_id(), "small");
  // No audio at all, half a second and three seconds: even the empty clip has to give the model's
  // word.
  for (size_t n : {size_t(0), size_t(8000), size_t(48000)}) {
    for (const char* language : {"ru", "auto"}) {
      auto text = transcribe_clip(*engine_, tone(n), language, "Морване");
      ASSERT_TRUE(text.ok()) << text.error();
      EXPECT_EQ(*text, "тест") << n << " " << language;
    }
  }
  auto full = transcribe_clip_whisper(*engine_, tone(8000), "ru", "", true);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(*full, "тест");
  EXPECT_EQ(compute_device_label(), "Процессор");  // a build without a GPU back end
}

TEST_F(WhisperEngineRun, LongAudioGivesTimedSegmentsAndStopsOnCancel) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // With abort off the flag stays false through the first run, which is why the same flag can
  // serve the second run below.
  AbortOnReport progress(cancel, false);
  const LongAudioJob job{"ru", &progress, cancel, nullptr, nullptr};
  auto segments = transcribe_long_audio(*engine_, tone(3 * 16000), job);
  ASSERT_TRUE(segments.ok()) << segments.error();
  // Fatal on a mismatch, since the next line reads the first segment.
  ASSERT_EQ(segments->size(), 1u);
  EXPECT_EQ((*segments)[0], (TranscriptSegment{"тест", 0.0, 1.0}));
  ASSERT_FALSE(progress.seen.empty());
  EXPECT_EQ(progress.seen.back(), 1.0);

  // 40 s are two 30 s windows in one chunk: the flag raised at the progress report after the
  // first window stops the engine inside the second.
  AbortOnReport aborting(cancel, true);
  const LongAudioJob abort_job{"ru", &aborting, cancel, nullptr, nullptr};
  auto aborted = transcribe_long_audio(*engine_, tone(40 * 16000), abort_job);
  ASSERT_FALSE(aborted.ok());
  EXPECT_TRUE(aborted.error().starts_with("whisper: recognition failed with code"))
      << aborted.error();
}

// A missing file and a path that is not valid UTF-8 give different errors. The bytes FF and FE
// never occur in UTF-8, so the second path is refused as a path and no such file needs to exist.
TEST(WhisperEngineLoad, FailuresAreErrorValues) {
  auto missing = load_whisper_model("/nonexistent/ggml-small-q5_1.bin", "small");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), kModelLoadFailed);
  auto bad_path = load_whisper_model(std::string("/tmp/\xff\xfe.bin"), "small");
  ASSERT_FALSE(bad_path.ok());
  EXPECT_EQ(bad_path.error(), kBadModelPath);
}


}  // namespace
}  // namespace morvane
