// Long audio over a scripted chunk recogniser: the chunk plan, merging and dropping of repeated
// text, the restart behind a chunk the engine gave up on, cancelling, progress and the pause for
// a running dictation.
#include "speech/long_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "util/log.h"

namespace morvane {
namespace {

constexpr size_t kRate = 16000;

struct Recorded {
  std::vector<size_t> chunk_lengths;
  std::vector<double> progress;
};

class RecordProgress final : public LongAudioProgress {
 public:
  explicit RecordProgress(std::vector<double>& out) : out_(out) {}
  void report(double fraction) override { out_.push_back(fraction); }

 private:
  std::vector<double>& out_;
};

// Runs the long recognition; chunk i answers script(i) and reports 50 % once.
Result<std::vector<TranscriptSegment>> run(
    const std::vector<float>& samples,
    const std::function<std::vector<ChunkSegment>(size_t)>& script, Recorded& rec,
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false)) {
  RecordProgress progress(rec.progress);
  LongAudioJob job{"ru", &progress, std::move(cancel), nullptr, nullptr};
  auto recognize =
      [&](std::span<const float> chunk,
          const std::function<void(int)>& on_percent) -> Result<std::vector<ChunkSegment>> {
    on_percent(50);
    rec.chunk_lengths.push_back(chunk.size());
    return script(rec.chunk_lengths.size() - 1);
  };
  return recognize_long_whisper(samples, recognize, job);
}

TEST(LongAudioPlan, WholeUpTo720SecondsThenCutAtTheQuietestWindow) {
  std::vector<float> audio(720 * kRate, 0.1f);
  EXPECT_EQ(plan_whisper_chunk(audio, 0), audio.size());
  audio.push_back(0.1f);
  // A quiet window at 587.5 s (the 51st tried) wins and the cut is its centre.
  const size_t quiet = 580 * kRate + 50 * 2400;
  std::fill(audio.begin() + quiet, audio.begin() + quiet + 4800, 0.0f);
  EXPECT_EQ(plan_whisper_chunk(audio, 0), quiet + 2400);
  // All windows equal: the earliest (580 s) wins.
  std::fill(audio.begin(), audio.end(), 0.0f);
  EXPECT_EQ(plan_whisper_chunk(audio, 0), 580 * kRate + 2400);
}

TEST(LongAudio, OneChunkMergesRepeatsAndReportsProgress) {
  Recorded rec;
  const std::string twelve = " Двенадцать!";  // 11 characters once cleaned
  // 65 s: the last segment ends 58 s before the end, so the chunk did not stop early.
  auto result = run(
      std::vector<float>(65 * kRate, 0.0f),
      [&](size_t) {
        return std::vector<ChunkSegment>{{twelve, 0, 200},
                                         {twelve, 200, 400},
                                         {" [музыка]", 400, 500},
                                         {" Десять123.", 500, 600},
                                         {" Десять123.", 600, 700}};
      },
      rec);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(rec.chunk_lengths, std::vector<size_t>{65 * kRate});
  // Equal texts of 11 characters merge inside the chunk; 10-character ones stay there but the
  // second is dropped for starting within 2 s of the first's end.
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].text, "Двенадцать!");
  EXPECT_DOUBLE_EQ((*result)[0].end, 4.0);
  EXPECT_EQ((*result)[1].text, "Десять123.");
  EXPECT_EQ(rec.progress, (std::vector<double>{0.5, 1.0}));
}

TEST(LongAudio, ChunkStoppedEarlyRestartsBehindItsLastSegment) {
  LogRing ring;
  Recorded rec;
  const std::vector<float> audio(1300 * kRate, 0.0f);  // silence: cuts at 580.15 s
  auto result = run(
      audio,
      [](size_t i) {
        if (i == 0) return std::vector<ChunkSegment>{{" Начало.", 0, 40000}};
        if (i == 1) return std::vector<ChunkSegment>{{" Раз.", 0, 2000}};
        return std::vector<ChunkSegment>{};
      },
      rec);
  ASSERT_TRUE(result.ok()) << result.error();
  // Chunk 1 stopped at 400 s of 580 s: chunk 2 starts at 400 s; it stopped at 20 s, so chunk 3
  // starts 30 s after it, at 430 s, and runs to the next quiet cut.
  ASSERT_GE(rec.chunk_lengths.size(), 3u);
  EXPECT_EQ(rec.chunk_lengths[0], 580 * kRate + 2400);
  EXPECT_EQ(rec.chunk_lengths[1], 580 * kRate + 2400);
  EXPECT_EQ(rec.chunk_lengths[2], 580 * kRate + 2400);
  ASSERT_EQ(result->size(), 2u);
  EXPECT_DOUBLE_EQ((*result)[1].start, 400.0);
  EXPECT_DOUBLE_EQ((*result)[1].end, 420.0);
  const auto log = ring.snapshot();
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log[0].ends_with("long file: chunk stopped at 400 of 580 s, continuing")) << log[0];
  EXPECT_TRUE(log[1].ends_with("long file: chunk stopped at 420 of 980 s, continuing")) << log[1];
}

TEST(LongAudio, CancelAndEmptyAudio) {
  Recorded rec;
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  auto cancelled = run(
      std::vector<float>(kRate, 0.0f), [](size_t) { return std::vector<ChunkSegment>{}; }, rec,
      cancel);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), "cancelled");
  EXPECT_TRUE(rec.chunk_lengths.empty());

  Recorded empty;
  auto none = run(
      {}, [](size_t) { return std::vector<ChunkSegment>{}; }, empty);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(empty.chunk_lengths.empty());
  EXPECT_EQ(empty.progress, std::vector<double>{1.0});  // the media job still gets its 0.99
}

TEST(LongAudio, WaitsWhileDictatingUntilTheDictationEndsOrTheJobIsCancelled) {
  LogRing ring;
  FakeClock clock;
  std::atomic<bool> dictating{true};
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const LongAudioJob job{"ru", nullptr, cancel, &dictating, &clock};
  std::thread waiter([&] { wait_while_dictating(job); });
  clock.await_waiters(1);
  clock.advance(std::chrono::milliseconds(30));
  clock.await_waiters(1);
  dictating = false;
  clock.advance(std::chrono::milliseconds(30));
  waiter.join();
  ASSERT_EQ(ring.snapshot().size(), 1u);
  EXPECT_TRUE(ring.snapshot()[0].ends_with("long job paused for dictation 0.1 s"));

  dictating = true;
  cancel->store(true);
  wait_while_dictating(job);  // returns at once: the job is cancelled
}

}  // namespace
}  // namespace morvane
