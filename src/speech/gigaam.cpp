/*
 * Runs the GigaAM model through ONNX Runtime and turns its scores into timed words. Loading
 * gathers the session, the vocabulary and the tables for the features in one model object. A clip
 * is then cut into chunks, and each passes through feature extraction, a session run and
 * frame-by-frame decoding before the words are joined and tidied. The library must be loaded and
 * its API table set before any other runtime call, which is why create_session begins with that.
 * Runs on one model take turns under the session's lock.
 */
#include "speech/gigaam.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

// The API table is set once the library is loaded (load_onnx_runtime), not at static start-up.
#define ORT_API_MANUAL_INIT
#include <dlfcn.h>
#include <onnxruntime_cxx_api.h>

#include "speech/catalog.h"
#include "speech/gigaam_long.h"
#include "text/chars.h"
#include "text/transcript.h"
#include "util/files.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

struct GigaAmSession {
  std::mutex run_lock;
  // Starts as an empty handle, which create_session replaces once the model file has loaded.
  Ort::Session session{nullptr};
};

namespace {

constexpr unsigned kMaxThreads = 8;
constexpr unsigned kThreadsWhenUnknown = 4;
constexpr std::string_view kWordMark = "\xE2\x96\x81";  // U+2581, the vocabulary's word start

Err runtime_not_loaded(std::string_view why) {
  std::string text(kGigaAmLoadFailed);
  text += ": ";
  text += why;
  return err(std::move(text));
}

// ONNX Runtime is loaded when the first GigaAM model is, so a start that never uses it neither
// maps nor relocates the library. It stays loaded for the life of the program. The library is
// found on the program's run path (beside it when installed).
Status load_onnx_runtime() {
  // The outcome is stored once, a failure too, so later calls do not try the library again.
  static const Status loaded = []() -> Status {
    // RTLD_NOW resolves every function at once, so an unusable library fails here and not in the
    // middle of a recognition.
    void* library = ::dlopen("libonnxruntime.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return runtime_not_loaded(::dlerror());
    using GetApiBase = const OrtApiBase* (*)();
    auto get_base = reinterpret_cast<GetApiBase>(::dlsym(library, "OrtGetApiBase"));
    // GetApi returns null when the library is too old for the API version this program was built
    // with.
    const OrtApi* api = get_base ? get_base()->GetApi(ORT_API_VERSION) : nullptr;
    if (!api) return runtime_not_loaded("ONNX Runtime without the API this program needs");
    Ort::InitApi(api);
    return {};
  }();
  return loaded;
}

// The process's ONNX Runtime environment, made on first use and kept for the life of the program.
Ort::Env& ort_env() {
  static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "morvane");
  return env;
}

Result<std::shared_ptr<GigaAmSession>> create_session(const fs::path& model_file,
                                                      unsigned threads) {
  if (Status loaded = load_onnx_runtime(); !loaded) return err(loaded.error());
  // An empty handle needs no runtime call. The real options are made inside the try block, because
  // their constructor can throw, and are used again in the next one.
  Ort::SessionOptions options{nullptr};
  try {
    options = Ort::SessionOptions();
    options.SetIntraOpNumThreads(int(threads));
  } catch (const std::exception& e) {
    return err(e.what());
  }
  try {
    auto session = std::make_shared<GigaAmSession>();
    session->session = Ort::Session(ort_env(), model_file.c_str(), options);
    return session;
  } catch (const std::exception& e) {
    return err(std::string(kGigaAmLoadFailed) + ": " + e.what());
  }
}

// The class with the largest score; the first wins on ties, NaN never wins, and a row without
// any score above the lowest finite value gives class 0.
size_t best_class(const float* row, size_t classes) {
  float best = std::numeric_limits<float>::lowest();
  size_t index = 0;
  for (size_t c = 0; c < classes; ++c) {
    if (row[c] > best) {
      best = row[c];
      index = c;
    }
  }
  return index;
}

// Adds a token to the words: one with the word mark opens a new word, any other lengthens the last
// word and moves its end. "▁при" followed by "вет" gives " привет", from the start of the first to
// the end of the second. The first token opens a word even without a mark. The leading space lets
// callers join the texts without separators.
void add_token(std::vector<Word>& words, std::string_view token, double start, double end) {
  if (token.starts_with(kWordMark) || words.empty()) {
    while (token.starts_with(kWordMark)) token.remove_prefix(kWordMark.size());
    words.push_back(Word{" " + std::string(token), start, end});
    return;
  }
  words.back().text += token;
  words.back().end = end;
}

// Runs the session on the features and decodes its output, all under the run lock.
Result<std::vector<Word>> run_and_decode(const GigaAmModel& model, std::vector<float>& features,
                                         int64_t frames, double chunk_start) {
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::array<int64_t, 1> lengths{frames};
  const std::array<int64_t, 3> features_shape{1, int64_t(kMelBands), frames};
  const std::array<int64_t, 1> lengths_shape{1};
  const std::array<const char*, 2> input_names{"features", "feature_lengths"};

  // Held until the function returns, so the decoding is covered as well as the run.
  std::lock_guard lock(model.session->run_lock);
  Ort::Session& session = model.session->session;
  std::vector<Ort::Value> outputs;
  try {
    // These tensors do not copy their data: `features`, `lengths` and the shapes' sizes must
    // agree, and both buffers must stay in place until Run returns.
    std::array<Ort::Value, 2> inputs{
        Ort::Value::CreateTensor<float>(memory, features.data(), features.size(),
                                        features_shape.data(), features_shape.size()),
        Ort::Value::CreateTensor<int64_t>(memory, lengths.data(), lengths.size(),
                                          lengths_shape.data(), lengths_shape.size())};
    Ort::AllocatorWithDefaultOptions allocator;
    // The name comes from the model and not from a constant. This object owns the string that
    // output_names points to, so it must live through the run.
    const Ort::AllocatedStringPtr output_name = session.GetOutputNameAllocated(0, allocator);
    const char* output_names[] = {output_name.get()};
    outputs = session.Run(Ort::RunOptions{nullptr}, input_names.data(), inputs.data(),
                          inputs.size(), output_names, 1);
  } catch (const std::exception& e) {
    return err(e.what());
  }
  if (outputs.empty() || !outputs[0].IsTensor()) return err("the model gave no output tensor");
  std::vector<int64_t> shape;
  try {
    const auto info = outputs[0].GetTensorTypeAndShapeInfo();
    // Checked before the scores are read, since GetTensorData<float> would take the bytes of
    // another type for floats.
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
      return err("the model's output is not a float tensor");
    }
    shape = info.GetShape();
  } catch (const std::exception& e) {
    return err(e.what());
  }
  // A batch of 0 holds no rows to read, however many frames it claims.
  if (shape.size() != 3 || shape[0] < 1 || shape[1] < 0 || shape[2] < 0) {
    return err(std::string(kModelFilesDamaged));
  }
  // Both sizes are known to be non-negative here; a negative one would have become a huge size_t.
  const size_t out_frames = size_t(shape[1]);
  const size_t classes = size_t(shape[2]);
  // A view into the output tensor. The decoder copies the text into its words, so nothing refers
  // to the tensor after the return.
  const std::span<const float> scores(outputs[0].GetTensorData<float>(), out_frames * classes);
  return decode_gigaam_frames(scores, out_frames, classes, model.vocabulary, chunk_start);
}

}  // namespace

// An entry's position is its class number, so a line without a space still adds an empty entry;
// skipping it would shift all later classes. The number in the line is not read: "▁да 5" gives
// "▁да" at whatever line it stands. A newline at the very end adds no entry.
std::vector<std::string> parse_gigaam_vocabulary(std::string_view text) {
  std::vector<std::string> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t newline = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, newline == std::string_view::npos ? newline : newline - pos);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Searched from the end, so a token that contains a space itself stays whole.
    const size_t space = line.rfind(' ');
    entries.emplace_back(space == std::string_view::npos ? std::string_view()
                                                         : line.substr(0, space));
    if (newline == std::string_view::npos) break;
    pos = newline + 1;
  }
  return entries;
}

Result<std::shared_ptr<GigaAmModel>> load_gigaam_model(const fs::path& data_dir,
                                                       unsigned processor_count) {
  const fs::path folder = data_dir / std::string(kGigaAmFolder);
  // A count of 0 means unknown and gives 4 threads; otherwise 2 processors give 2 and 16 give 8.
  const unsigned threads =
      processor_count == 0 ? kThreadsWhenUnknown : std::min(processor_count, kMaxThreads);
  Result<std::shared_ptr<GigaAmSession>> session =
      create_session(folder / std::string(kGigaAmModelFile), threads);
  if (!session) return err(session.error());
  Result<std::string> vocab_text = read_file_bytes(folder / std::string(kGigaAmVocabFile));
  if (!vocab_text) return err(vocab_text.error());
  if (!is_valid_utf8(*vocab_text)) return err("the GigaAM vocabulary is not UTF-8 text");

  auto model = std::make_shared<GigaAmModel>();
  model->vocabulary = parse_gigaam_vocabulary(*vocab_text);
  // A vocabulary cut short is refused here, because the decoder silently drops classes that have
  // no entry.
  if (model->vocabulary.size() < kGigaAmMinVocabulary) return err(std::string(kModelFilesDamaged));
  model->window = hann_window();
  model->filterbank = mel_filterbank();
  // The window, the filterbank and this plan are made once and reused for every chunk.
  model->fft = std::make_shared<const FftPlan>(kMelFrameLength);
  model->session = std::move(*session);
  return model;
}

// Takes the best class of each frame and merges runs, in the manner of CTC: the classes 7 7 blank
// 7 give token 7 twice, while 7 7 7 gives it once. Times are the frame's place in the chunk plus
// the chunk's own start.
std::vector<Word> decode_gigaam_frames(std::span<const float> scores, size_t frames, size_t classes,
                                       const std::vector<std::string>& vocabulary,
                                       double chunk_start) {
  std::vector<Word> words;
  std::optional<size_t> prev;
  // The second condition stops at the first row that the scores do not fully hold.
  for (size_t i = 0; i < frames && (i + 1) * classes <= scores.size(); ++i) {
    const size_t c = best_class(scores.data() + i * classes, classes);
    // Before the first frame `prev` is empty and equals no class, so that frame can give a token.
    // Class 0, the blank and classes beyond the vocabulary give none.
    if (c != prev && c != 0 && c != kGigaAmBlank && c < vocabulary.size()) {
      const double start = double(i) * kGigaAmFrameSeconds + chunk_start;
      add_token(words, vocabulary[c], start, start + kGigaAmFrameSeconds);
    }
    // Set for frames without a token too; that is how a blank separates two equal tokens.
    prev = c;
  }
  // Done only after the last frame: a token that is just the word mark opens a word holding a
  // single space, and the tokens after it may still fill it.
  drop_empty_words(words);
  return words;
}

Result<std::vector<Word>> recognize_gigaam_chunk(const GigaAmModel& model,
                                                 std::span<const float> samples,
                                                 double chunk_start) {
  const size_t frames = mel_frame_count(samples.size());
  // A clip too short for one frame is no error; it has no words.
  if (frames == 0) return std::vector<Word>{};
  std::vector<float> features =
      log_mel_features(samples, model.window, model.filterbank, *model.fft);
  return run_and_decode(model, features, int64_t(frames), chunk_start);
}

Result<std::string> transcribe_clip_gigaam(const GigaAmModel& model,
                                           std::span<const float> samples) {
  std::string text;
  // Each chunk is decoded with a word list of its own, so a word never continues from one chunk
  // into the next.
  for (const GigaAmChunk& chunk : plan_gigaam_chunks(samples)) {
    Result<std::vector<Word>> words =
        recognize_gigaam_chunk(model, samples.subspan(chunk.begin, chunk.end - chunk.begin),
                               double(chunk.begin) / kGigaAmSampleRate);
    // One failed chunk fails the whole clip, and the text gathered so far is dropped.
    if (!words) return err(words.error());
    // Every word brings its own leading space, so plain appending keeps the words apart.
    for (const Word& word : *words) text += word.text;
  }
  return drop_repeated_sentences(clean_transcript(tidy_gigaam_text(text)));
}

void drop_empty_words(std::vector<Word>& words) {
  std::erase_if(words, [](const Word& w) { return trim_white(w.text).empty(); });
}

}  // namespace morvane
