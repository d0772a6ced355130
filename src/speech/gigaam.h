// The GigaAM recogniser: a Russian CTC model run with ONNX Runtime on the processor. Turns 16 kHz
// mono float audio into timed words and into finished text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/mel_features.h"
#include "util/result.h"

namespace morvane {

inline constexpr size_t kGigaAmMinVocabulary = 257;  // classes 0..256
inline constexpr size_t kGigaAmBlank = 256;
inline constexpr double kGigaAmFrameSeconds = 0.04;  // one output frame
inline constexpr std::string_view kGigaAmLoadFailed = "Не удалось загрузить русскую модель GigaAM";
inline constexpr std::string_view kModelFilesDamaged =
    "Файлы модели повреждены. Удалите её и скачайте заново";

// The ONNX Runtime session and the lock held for one run and the decoding of its output.
struct GigaAmSession;

// Built once by load_gigaam_model, then only read (the session runs under its own lock).
struct GigaAmModel {
  std::vector<std::string> vocabulary;  // token text per class id
  std::array<float, kMelFrameLength> window{};
  std::vector<float> filterbank;  // 161 x 64, bin-major
  std::shared_ptr<const FftPlan> fft;
  std::shared_ptr<GigaAmSession> session;
};

// A recognised word: " " followed by its token texts, and the times of its first and last output
// frames in seconds from the start of the whole buffer.
struct Word {
  std::string text;
  double start = 0.0;
  double end = 0.0;
};

// The vocabulary file: one entry per line, the entry being the text before the line's last space.
std::vector<std::string> parse_gigaam_vocabulary(std::string_view text);

// Loads the model files of the folder "GigaAM" in the data folder, with min(processors, 8)
// intra-op threads (4 when the count reads 0).
Result<std::shared_ptr<GigaAmModel>> load_gigaam_model(const std::filesystem::path& data_dir,
                                                       unsigned processor_count);

// Greedy CTC decoding of `frames` rows of `classes` scores into words; frame i lasts from
// i * 0.04 + chunk_start for 0.04 s.
std::vector<Word> decode_gigaam_frames(std::span<const float> scores, size_t frames, size_t classes,
                                       const std::vector<std::string>& vocabulary,
                                       double chunk_start);

// The words of one chunk of 16 kHz samples starting chunk_start seconds into the buffer; empty
// below 320 samples.
Result<std::vector<Word>> recognize_gigaam_chunk(const GigaAmModel& model,
                                                 std::span<const float> samples,
                                                 double chunk_start);

// The finished text of a dictation clip (non-finite samples already zeroed, the rest clamped).
Result<std::string> transcribe_clip_gigaam(const GigaAmModel& model,
                                           std::span<const float> samples);

// Removes, keeping the order, every word whose text is only white space.
void drop_empty_words(std::vector<Word>& words);

}  // namespace morvane
