// The post-recording pipeline: the thread that turns the clip of one stopped dictation into
// delivered text. It recognises the clip in the cloud (when chosen and a key is stored, falling
// back to the local engine) or locally, waits for a model that is still loading, retries a local
// text that is much shorter than the speech in the clip, hands the text to deliver_text and ends
// the dictation. A result that arrives after a cancel or the 90 s watchdog is dropped silently.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/dictation_host.h"
#include "dictation/saved_recordings.h"

namespace morvane {

inline constexpr std::chrono::seconds kProcessingTimeout{90};
inline constexpr std::chrono::seconds kRetryBudget{25};
inline constexpr size_t kSpeechFrame = 320;  // 20 ms at 16 kHz
inline constexpr float kVoicedFrameRms = 0.006f;
inline constexpr float kMinRetrySpeechSeconds = 2.0f;

inline constexpr std::string_view kTimeoutText =
    "Обработка заняла слишком долго. Попробуйте ещё раз";
inline constexpr std::string_view kRecognitionFailedText = "Не получилось распознать: {}";
inline constexpr std::string_view kModelNotLoadedText =
    "Модель распознавания не загрузилась. Откройте Morvane → «Диктовка»";
inline constexpr std::string_view kLoadingModelText = "Загружаю модель…";
// The same failures once the clip has been kept as a recording; the last {} is its path.
inline constexpr std::string_view kTimeoutKeptText =
    "Обработка заняла слишком долго. Попробуйте ещё раз. Запись сохранена: {}";
inline constexpr std::string_view kRecognitionFailedKeptText =
    "Не получилось распознать: {}. Запись сохранена: {}";
inline constexpr std::string_view kModelNotLoadedKeptText =
    "Модель распознавания не загрузилась. Откройте Morvane → «Диктовка». Запись сохранена: {}";
// A user who keeps every recording, when this one could not be written.
inline constexpr std::string_view kRecordingNotSavedText =
    "Не удалось сохранить запись диктовки на диск (нет места?)";

// What a stopped recording hands to the pipeline thread.
struct PipelineJob {
  Settings settings;                    // taken at the stop, with the program's rule applied
  std::shared_ptr<DictationClip> clip;  // 16 kHz mono, conditioned; shared with the watchdog
  std::string hint;
  std::vector<Replacement> dictionary;
  std::vector<Snippet> snippets;
  SteadyTime stop_started_at;
  EngineRef engine;  // for the job's language, taken at the stop; none when none was loaded
  uint64_t generation = 0;
  WindowHandle target_window = kNoWindow;
  // The target field's text, read from the stop on so the paste need not wait for it.
  std::shared_ptr<const FieldRead> field_read;
  float audio_seconds = 0;  // before trimming
  float stop_seconds = 0;
  bool note = false;
  bool recording_not_saved = false;  // the recording the user keeps could not be written
};

// Seconds of the clip whose 20 ms frames are voiced (RMS above 0.006).
float voiced_seconds(std::span<const float> samples);
// Characters expected per voiced second: 2.5 for Chinese, Japanese and Korean, else 7.
float chars_per_second(std::string_view language);
// A local text is too short when the clip holds at least 2 voiced seconds and the text has fewer
// characters than they should give.
bool text_too_short(std::string_view text, float voiced, std::string_view language);

// Writes the clip into the folder "Audio" of the data folder, once: for a user who keeps every
// recording, and for any dictation whose recognition failed, so nothing said is lost. The path,
// or none when the write failed.
std::optional<std::filesystem::path> keep_recording(DictationHost& host, DictationClip& clip);

// The pipeline thread's body. A failed recognition keeps the clip, except in private mode.
void run_dictation_pipeline(DictationHost& host, PipelineJob job);
// Runs 90 s after the stop: ends a dictation of `generation` still processing, with a notice,
// keeping `clip` (none in private mode) as a recording.
void watch_processing_timeout(DictationHost& host, uint64_t generation,
                              std::shared_ptr<DictationClip> clip);

}  // namespace morvane
