/*
 * Runs whisper.cpp behind the Engine interface. Loading creates one context without a state, which
 * the engine keeps for its lifetime; each clip and each chunk of long audio then gets a
 * recognition state of its own, so calls share the model but no decoding results. Both paths build
 * their parameters on whisper_base_params, run through run_full and collect text with
 * read_segments. Clips are padded and cleaned here, while long audio is handed to
 * recognize_long_whisper with a callback for single chunks.
 */
#include "speech/whisper_engine.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "speech/clip_recognition.h"
#include "speech/compute_backends.h"
#include "speech/engine_text.h"
#include "speech/long_audio.h"
#include "text/transcript.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// A dictation's clip: more threads than this were slower on a busy machine (bench/whisper-vs-cli
// --threads), as ggml's threads wait for each other at every step of the graph.
constexpr int kClipThreadCap = 4;
// Used when the processor count is 0, which is how hardware_concurrency says that it cannot tell.
constexpr int kThreadsWhenUnknown = 4;
constexpr int kLongThreadsMin = 4;
constexpr int kLongThreadsMax = 8;

using ContextRef = std::shared_ptr<whisper_context>;

// Frees the state on every way out of a recognition, the early error returns included.
struct StateFree {
  void operator()(whisper_state* state) const { whisper_free_state(state); }
};
using StateOwner = std::unique_ptr<whisper_state, StateFree>;

// whisper.cpp writes ggml's process-wide logger without a lock while it creates a context or a
// state, so these are created one at a time across all engines.
std::mutex& state_creation_lock() {
  static std::mutex mu;
  return mu;
}

Result<StateOwner> new_state(whisper_context* ctx) {
  std::lock_guard lock(state_creation_lock());
  StateOwner state(whisper_init_state(ctx));
  if (!state) return err("whisper: cannot create a recognition state");
  return state;
}

// whisper.cpp takes the length as an int, so the sample count must fit in one; at 16 kHz that is
// about 37 hours.
Status run_full(whisper_context* ctx, whisper_state* state, const whisper_full_params& params,
                std::span<const float> samples) {
  const int code = whisper_full_with_state(ctx, state, params, samples.data(), int(samples.size()));
  if (code != 0) return err("whisper: recognition failed with code " + std::to_string(code));
  return {};
}

// whisper.cpp takes a plain function pointer, so the std::function to call travels through the
// user data pointer and must live until the run returns.
void on_progress(whisper_context*, whisper_state*, int percent, void* data) {
  (*static_cast<const std::function<void(int)>*>(data))(percent);
}

// Returning true makes whisper.cpp give up the run. cancel is not checked for null here because
// recognize_chunk installs this callback only when it is set.
bool on_abort(void* data) {
  return static_cast<const LongAudioJob*>(data)->cancel->load();
}

class WhisperEngine final : public Engine {
 public:
  WhisperEngine(std::string id, ContextRef ctx, unsigned processors, int clip_threads)
      : id_(std::move(id)),
        ctx_(std::move(ctx)),
        processors_(processors),
        clip_threads_(clip_threads > 0 ? clip_threads : clip_thread_count(processors)) {}

  EngineKind kind() const override { return EngineKind::Whisper; }
  std::string_view model_id() const override { return id_; }

  Result<std::string> recognize_clip(std::span<const float> samples,
                                     const ClipRequest& request) const override {
    Result<StateOwner> state = new_state(ctx_.get());
    if (!state) return err(state.error());
    // Copied because padding changes the buffer and the caller's samples are read-only. The
    // reduced window is worked out from the padded length, so padding has to come first.
    std::vector<float> padded(samples.begin(), samples.end());
    pad_for_whisper(padded);
    const std::optional<int32_t> window =
        request.full_window ? std::nullopt
                            : reduced_audio_window(padded.size(), audio_window_tuning_from_env());
    const whisper_full_params params = whisper_clip_params(request, clip_threads_, window);
    if (Status ran = run_full(ctx_.get(), state->get(), params, padded); !ran) {
      return err(ran.error());
    }
    std::string raw;
    // Segment texts are joined with nothing between them, as whisper puts the leading spaces into
    // the text itself.
    for (const ChunkSegment& s : read_segments(state->get())) raw += s.text;
    return drop_repeated_sentences(clean_transcript(raw));
  }

  Result<std::vector<TranscriptSegment>> recognize_long(std::span<const float> samples,
                                                        const LongAudioJob& job) const override {
    // Captures the job so that recognize_chunk fits the callback's two arguments; the reference is
    // good for the whole synchronous call.
    auto recognize = [&](std::span<const float> chunk, const std::function<void(int)>& on_percent) {
      return recognize_chunk(chunk, on_percent, job);
    };
    return recognize_long_whisper(samples, recognize, job);
  }

 private:
  Result<std::vector<ChunkSegment>> recognize_chunk(std::span<const float> chunk,
                                                    const std::function<void(int)>& on_percent,
                                                    const LongAudioJob& job) const {
    Result<StateOwner> state = new_state(ctx_.get());
    if (!state) return err(state.error());
    whisper_full_params params = whisper_base_params(job.language, long_thread_count(processors_));
    params.progress_callback = on_progress;
    // The const_cast only satisfies the void* field; on_progress casts back to const and does not
    // change the function.
    params.progress_callback_user_data = const_cast<std::function<void(int)>*>(&on_percent);
    if (job.cancel) {
      params.abort_callback = on_abort;
      params.abort_callback_user_data = const_cast<LongAudioJob*>(&job);
    }
    if (Status ran = run_full(ctx_.get(), state->get(), params, chunk); !ran) {
      return err(ran.error());
    }
    return read_segments(state->get());
  }

  // The segments whose text can be read, as UTF-8 with invalid sequences replaced.
  static std::vector<ChunkSegment> read_segments(whisper_state* state) {
    std::vector<ChunkSegment> segments;
    const int n = whisper_full_n_segments_from_state(state);
    for (int i = 0; i < n; ++i) {
      const char* text = whisper_full_get_segment_text_from_state(state, i);
      if (text == nullptr) continue;
      // The times are whisper's, in units of 10 ms, counted from the start of the samples given to
      // this run.
      segments.push_back({to_valid_utf8(text), whisper_full_get_segment_t0_from_state(state, i),
                          whisper_full_get_segment_t1_from_state(state, i)});
    }
    return segments;
  }

  std::string id_;
  ContextRef ctx_;
  unsigned processors_;
  int clip_threads_;
};

}  // namespace

WhisperEngineParams whisper_engine_default_params() {
  WhisperEngineParams params;
  params.processors = std::thread::hardware_concurrency();
  return params;
}

Result<EngineRef> load_whisper_engine(const WhisperEngineParams& params) {
  const std::string path = params.model_path.string();
  if (!is_valid_utf8(path)) return err(std::string(kBadModelPath));
  if (Status backends = load_compute_backends(); !backends) return err(backends.error());
  whisper_context_params cparams = whisper_context_default_params();
  cparams.use_gpu = params.use_gpu;
  cparams.flash_attn = params.flash_attn;
  cparams.gpu_device = params.gpu_device;
  cparams.dtw_token_timestamps = false;
  ContextRef ctx;
  {
    std::lock_guard lock(state_creation_lock());
    // Creation takes the same lock as the states, since it also writes ggml's logger. On failure
    // the pointer is null but still carries its deleter, which does no harm because whisper_free
    // accepts null.
    ctx.reset(whisper_init_from_file_with_params_no_state(path.c_str(), cparams), whisper_free);
  }
  if (!ctx) return err(std::string(kModelLoadFailed));
  return EngineRef(std::make_shared<WhisperEngine>(params.model_id, std::move(ctx),
                                                   params.processors, params.clip_threads));
}

Result<EngineRef> load_whisper_model(const std::filesystem::path& path, std::string_view id) {
  WhisperEngineParams params = whisper_engine_default_params();
  params.model_path = path;
  params.model_id = std::string(id);
  return load_whisper_engine(params);
}

// For example, 2 processors give 2 threads, 12 give 4, and an unknown count gives 4.
int clip_thread_count(unsigned processors) {
  if (processors == 0) return kThreadsWhenUnknown;
  return std::min(int(processors), kClipThreadCap);
}

// Half the processors, held between 4 and 8: 6 give 4, 12 give 6, and 32 give 8.
int long_thread_count(unsigned processors) {
  if (processors == 0) return kThreadsWhenUnknown;
  return std::clamp(int(processors / 2), kLongThreadsMin, kLongThreadsMax);
}

// The result points into language's own characters, so the string must outlive the recognition
// that uses these parameters; a temporary would leave a dangling pointer.
whisper_full_params whisper_base_params(const std::string& language, int threads) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.n_threads = threads;
  params.no_context = true;
  params.suppress_blank = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  // A null language makes whisper detect it. "auto" keeps that quietly, and an unknown code, for
  // which whisper_lang_id returns a negative number, keeps it with a log line.
  params.language = nullptr;
  if (language != "auto") {
    if (whisper_lang_id(language.c_str()) >= 0) {
      params.language = language.c_str();
    } else {
      log_line("speech: unknown language code \"" + language + "\", detecting the language");
    }
  }
  return params;
}

// The prompt is passed as a pointer too, so request must stay alive until the run ends. Without a
// window, audio_ctx keeps its default and the full window is encoded.
whisper_full_params whisper_clip_params(const ClipRequest& request, int threads,
                                        std::optional<int32_t> audio_window) {
  whisper_full_params params = whisper_base_params(request.language, threads);
  if (!request.prompt.empty()) params.initial_prompt = request.prompt.c_str();
  if (audio_window) params.audio_ctx = *audio_window;
  return params;
}

}  // namespace morvane
