// Dictation clips: sample cleaning, padding, the reduced whisper audio window and its strictly
// parsed tuning, and the whisper parameters for language and prompt.
#include "speech/clip_recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "speech/whisper_engine.h"
#include "util/log.h"

namespace morvane {
namespace {

// Checks how a dictation clip is prepared for whisper, step by step: bad samples are replaced,
// short clips are padded, the audio window is cut down to the clip's length, and the request is
// turned into whisper's parameters. The steps are plain functions tested apart from each other,
// with no model loaded. Sample counts are written as seconds times this rate.
constexpr size_t kRate = 16000;

// The window is 50 units per second of audio plus the margin, raised to the minimum and then
// capped at 1500. For 20 s that is 1000 + 64 = 1064, above the minimum of 768. At 29 s there is no
// reduced window at all.
TEST(AudioWindow, ReducedForClipsUpTo28Seconds) {
  struct Case {
    size_t samples;
    AudioWindowTuning tuning;
    std::optional<int32_t> window;
  };
  const AudioWindowTuning defaults;
  const std::vector<Case> cases{
      {3 * kRate, defaults, 768},  // 64 + 150, raised to the minimum
      {20 * kRate, defaults, 1064},
      {28 * kRate, defaults, 1464},
      {29 * kRate, defaults, std::nullopt},
      {kMinWhisperSamples, defaults, 768},
      {3 * kRate, {0, 768}, std::nullopt},  // a margin of 0 or less keeps the full window
      {3 * kRate, {-5, 768}, std::nullopt},
      {3 * kRate, {64, 2000}, 1500},  // the cap applies after the minimum
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reduced_audio_window(c.samples, c.tuning), c.window) << c.samples;
  }
}

TEST(AudioWindow, TuningIsParsedStrictly) {
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases{
      {"64", 64},         {"+7", 7},     {"-5", -5},  {"0", 0},
      {" 64", {}},        {"64 ", {}},   {"abc", {}}, {"", {}},
      {"+", {}},          {"-", {}},     {"+-5", {}}, {"2147483647", 2147483647},
      {"2147483648", {}}, {"12abc", {}},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_strict_i32(text), value) << text;

  ::setenv("MORVANE_CTX_MARGIN", " 64", 1);
  ::setenv("MORVANE_CTX_MIN", "2000", 1);
  // The leading space makes the margin unreadable, so it keeps its default, 64. The minimum of
  // 2000 is taken as it is; the cap of 1500 belongs to reduced_audio_window.
  const AudioWindowTuning tuning = audio_window_tuning_from_env();
  ::unsetenv("MORVANE_CTX_MARGIN");
  ::unsetenv("MORVANE_CTX_MIN");
  EXPECT_EQ(tuning.margin, 64);
  EXPECT_EQ(tuning.minimum, 2000);
}

TEST(ClipSamples, CleaningCountsAndLogsEveryChangedValue) {
  LogRing ring;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> s{
      nan, 0.5f, 1.0f, -1.0f, nan, 1.5f, -2.0f, nan, std::numeric_limits<float>::infinity()};
  // The six are three NaNs, 1.5, -2.0 and the infinity. Finite values beyond the range go to the
  // nearer limit, while NaN and infinity become 0. Exactly 1.0 and -1.0 are in range and not
  // counted.
  EXPECT_EQ(clean_samples(s), 6u);
  EXPECT_EQ(s, (std::vector<float>{0.0f, 0.5f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f}));
  ASSERT_EQ(ring.snapshot().size(), 1u);
  EXPECT_TRUE(ring.snapshot()[0].ends_with("audio: clipped 6 spike samples"));

  std::vector<float> fine{1.0f, -1.0f, 0.0f};
  EXPECT_EQ(clean_samples(fine), 0u);
  EXPECT_EQ(ring.snapshot().size(), 1u);  // nothing changed, nothing logged
}

TEST(ClipSamples, PaddedTo17600) {
  for (size_t n : {size_t(0), size_t(8000), kMinWhisperSamples, kMinWhisperSamples + 1}) {
    // The fill is not zero, so a last sample of 0 can have come from the padding alone. A clip one
    // sample over the minimum keeps its length: nothing is cut.
    std::vector<float> s(n, 0.25f);
    pad_for_whisper(s);
    EXPECT_EQ(s.size(), std::max(n, kMinWhisperSamples)) << n;
    if (n < kMinWhisperSamples) {
      EXPECT_EQ(s.back(), 0.0f);
    }
  }
}

TEST(WhisperParams, LanguagePromptAndThreads) {
  struct Case {
    std::string language;
    const char* expected;  // null: the engine detects the language
  };
  // Language codes are matched exactly: "ru-RU" is not shortened to "ru" but leaves the choice to
  // the engine.
  for (const Case& c : std::vector<Case>{
           {"ru", "ru"}, {"en", "en"}, {"auto", nullptr}, {"AUTO", nullptr}, {"ru-RU", nullptr}}) {
    // whisper_full_params holds bare pointers for language and prompt, so the request is a named
    // local that outlives the checks on p.
    const ClipRequest request{c.language, "", false};
    const whisper_full_params p = whisper_clip_params(request, 4, std::nullopt);
    if (c.expected == nullptr) {
      EXPECT_EQ(p.language, nullptr) << c.language;
    } else {
      EXPECT_STREQ(p.language, c.expected);
    }
    EXPECT_EQ(p.initial_prompt, nullptr);  // an empty prompt is not set
    EXPECT_TRUE(p.no_context);
    EXPECT_TRUE(p.suppress_blank);
    EXPECT_EQ(p.greedy.best_of, 1);
    EXPECT_FALSE(p.print_progress || p.print_realtime || p.print_timestamps || p.print_special);
  }
  const ClipRequest hinted{"ru", "Морване, Кирилл.", false};
  const whisper_full_params p = whisper_clip_params(hinted, 4, 768);
  EXPECT_STREQ(p.initial_prompt, "Морване, Кирилл.");
  EXPECT_EQ(p.audio_ctx, 768);
  EXPECT_EQ(p.n_threads, 4);

  // Clips use at most 4 threads and no more than there are processors. Long audio uses half the
  // processors, kept within 4 to 8: 12 gives 6, 32 gives 8. An unknown count of 0 gives 4 for
  // both.
  for (auto [cpus, clip, long_audio] : std::vector<std::tuple<unsigned, int, int>>{
           {0, 4, 4}, {2, 2, 4}, {4, 4, 4}, {12, 4, 6}, {32, 4, 8}}) {
    EXPECT_EQ(clip_thread_count(cpus), clip) << cpus;
    EXPECT_EQ(long_thread_count(cpus), long_audio) << cpus;
  }
}

}  // namespace
}  // namespace morvane
