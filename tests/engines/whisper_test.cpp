// Smoke test of whisper.cpp on the generated random-weight model: it loads, runs greedy decoding
// over one second of audio with progress and abort callbacks, and its segments can be read.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ggml-backend.h"
#include "whisper.h"

namespace {

// whisper.cpp reports every loading step; keep only warnings and errors.
void quiet_log(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

struct ContextFree {
  void operator()(whisper_context* ctx) const { whisper_free(ctx); }
};
struct StateFree {
  void operator()(whisper_state* state) const { whisper_free_state(state); }
};

struct Callbacks {
  std::atomic<int> progress_calls{0};
  std::atomic<int> last_progress{-1};
  std::atomic<int> abort_polls{0};
  bool abort = false;
};

void on_progress(whisper_context*, whisper_state*, int progress, void* data) {
  auto* cb = static_cast<Callbacks*>(data);
  ++cb->progress_calls;
  cb->last_progress = progress;
}

bool on_abort(void* data) {
  auto* cb = static_cast<Callbacks*>(data);
  ++cb->abort_polls;
  return cb->abort;
}

// One second of a 440 Hz tone at 16 kHz.
std::vector<float> tone_one_second() {
  std::vector<float> samples(WHISPER_SAMPLE_RATE);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i) / WHISPER_SAMPLE_RATE);
  }
  return samples;
}

class WhisperEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    whisper_log_set(quiet_log, nullptr);
    // The compute back ends are modules loaded from the folder of ggml's library.
    ggml_backend_load_all_from_path(MORVANE_GGML_MODULES);
    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    ctx_.reset(whisper_init_from_file_with_params(MORVANE_WHISPER_FIXTURE, cparams));
  }
  static void TearDownTestSuite() { ctx_.reset(); }

  // Greedy decoding of one second with both callbacks wired; returns whisper_full's result.
  int run(whisper_state* state, Callbacks& cb) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    params.language = "ru";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.progress_callback = on_progress;
    params.progress_callback_user_data = &cb;
    params.abort_callback = on_abort;
    params.abort_callback_user_data = &cb;
    const std::vector<float> samples = tone_one_second();
    return whisper_full_with_state(ctx_.get(), state, params, samples.data(), int(samples.size()));
  }

  static inline std::unique_ptr<whisper_context, ContextFree> ctx_;
};

TEST_F(WhisperEngine, LoadsTheGeneratedModelWithItsOuterShape) {
  ASSERT_NE(ctx_, nullptr);
  EXPECT_EQ(whisper_model_n_audio_ctx(ctx_.get()), 1500);
  EXPECT_EQ(whisper_n_vocab(ctx_.get()), 51865);
  EXPECT_TRUE(whisper_is_multilingual(ctx_.get()));
  EXPECT_EQ(std::string(whisper_token_to_str(ctx_.get(), whisper_token_eot(ctx_.get()))),
            "[_EOT_]");
}

TEST_F(WhisperEngine, TranscribesOneSecondAndReportsSegments) {
  ASSERT_NE(ctx_, nullptr);
  std::unique_ptr<whisper_state, StateFree> state(whisper_init_state(ctx_.get()));
  ASSERT_NE(state, nullptr);
  Callbacks cb;
  ASSERT_EQ(run(state.get(), cb), 0);
  EXPECT_GT(cb.progress_calls.load(), 0);
  EXPECT_GE(cb.last_progress.load(), 0);
  EXPECT_LE(cb.last_progress.load(), 100);
  EXPECT_GT(cb.abort_polls.load(), 0);

  // The generated model answers one word with timestamps around the first second.
  ASSERT_EQ(whisper_full_n_segments_from_state(state.get()), 1);
  EXPECT_STREQ(whisper_full_get_segment_text_from_state(state.get(), 0), " тест");
  EXPECT_EQ(whisper_full_get_segment_t0_from_state(state.get(), 0), 0);
  EXPECT_EQ(whisper_full_get_segment_t1_from_state(state.get(), 0), 100);
}

TEST_F(WhisperEngine, AbortCallbackEndsTheRunWithAnError) {
  ASSERT_NE(ctx_, nullptr);
  std::unique_ptr<whisper_state, StateFree> state(whisper_init_state(ctx_.get()));
  ASSERT_NE(state, nullptr);
  Callbacks cb;
  cb.abort = true;
  EXPECT_NE(run(state.get(), cb), 0);
  EXPECT_GT(cb.abort_polls.load(), 0);
  EXPECT_EQ(whisper_full_n_segments_from_state(state.get()), 0);
}

}  // namespace
