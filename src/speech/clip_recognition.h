// Recognition of a dictation clip with either engine, and the pieces of it the engines share:
// sample cleaning, padding and the reduced whisper audio window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/engine.h"
#include "util/result.h"

namespace morvane {

inline constexpr size_t kMinWhisperSamples = 17600;  // 1.1 s: whisper returns nothing below 1 s
inline constexpr float kFullWindowAbove = 28.0f;     // seconds
inline constexpr int32_t kFullAudioWindow = 1500;    // 30 s of encoder frames
inline constexpr int32_t kDefaultWindowMargin = 64;
inline constexpr int32_t kDefaultWindowMinimum = 768;
inline constexpr std::string_view kWindowMarginVariable = "MORVANE_CTX_MARGIN";
inline constexpr std::string_view kWindowMinimumVariable = "MORVANE_CTX_MIN";

// Non-finite values become 0, values beyond ±1 are clamped; returns how many changed and logs
// "audio: clipped N spike samples" when any did.
size_t clean_samples(std::vector<float>& samples);
// A cleaned copy of the samples.
std::vector<float> cleaned_copy(std::span<const float> samples);
// Zeros appended up to 1.1 s.
void pad_for_whisper(std::vector<float>& samples);

// A signed 32-bit decimal: optional sign, digits only, nothing around them.
std::optional<int32_t> parse_strict_i32(std::string_view text);

// The two tuning values of the reduced window, as read from the environment.
struct AudioWindowTuning {
  int32_t margin = kDefaultWindowMargin;
  int32_t minimum = kDefaultWindowMinimum;
};
AudioWindowTuning audio_window_tuning_from_env();
// The audio window for a clip of `samples` (already padded), or none for the full window: clips
// above 28 s and a margin of 0 or less keep the full window.
std::optional<int32_t> reduced_audio_window(size_t samples, const AudioWindowTuning& tuning);

// Recognises a dictation clip with any engine: the samples are cleaned on a copy, whisper gets
// the reduced window.
Result<std::string> transcribe_clip(const Engine& engine, std::span<const float> samples,
                                    std::string_view language, std::string_view prompt);
// As transcribe_clip, with the choice of the full window (the pipeline's retry uses it).
Result<std::string> transcribe_clip_whisper(const Engine& engine, std::span<const float> samples,
                                            std::string_view language, std::string_view prompt,
                                            bool full_window);

}  // namespace morvane
