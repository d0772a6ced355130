/*
 * Prepares dictation clips for a speech engine and hands them over. A clip is copied, the copy is
 * cleaned in place, and the engine gets that copy with the language, the prompt and the window
 * choice, so the caller's samples stay as recorded. The window arithmetic counts in fiftieths of a
 * second, which makes the 30 s of the full window 1500 units.
 */
#include "speech/clip_recognition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr int64_t kWindowUnitsPerSecond = 50;

int32_t env_i32(std::string_view name, int32_t fallback) {
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable, one that is not UTF-8 and one that is not a plain number all give the
  // fallback.
  if (value == nullptr || !is_valid_utf8(value)) return fallback;
  return parse_strict_i32(value).value_or(fallback);
}

// Seconds times 50, truncated toward zero, saturated to 32 bits; NaN gives 0.
int64_t window_units(float seconds) {
  const float units = seconds * float(kWindowUnitsPerSecond);
  if (std::isnan(units)) return 0;
  // As a float the 32-bit maximum rounds up to 2^31, so >= catches every value the cast to 32 bits
  // could not hold.
  if (units >= float(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (units <= float(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return int64_t(units);
}

}  // namespace

size_t clean_samples(std::vector<float>& samples) {
  size_t changed = 0;
  for (float& s : samples) {
    // Tested before the range: an infinity would otherwise be clamped to 1 or -1, and a NaN, which
    // fails both comparisons, would stay.
    if (!std::isfinite(s)) {
      s = 0.0f;
      ++changed;
    } else if (s > 1.0f || s < -1.0f) {
      s = std::clamp(s, -1.0f, 1.0f);
      ++changed;
    }
  }
  if (changed > 0) log_line("audio: clipped " + std::to_string(changed) + " spike samples");
  return changed;
}

std::vector<float> cleaned_copy(std::span<const float> samples) {
  std::vector<float> copy(samples.begin(), samples.end());
  clean_samples(copy);
  return copy;
}

void pad_for_whisper(std::vector<float>& samples) {
  if (samples.size() < kMinWhisperSamples) samples.resize(kMinWhisperSamples, 0.0f);
}

std::optional<int32_t> parse_strict_i32(std::string_view text) {
  // from_chars takes a leading '-' but neither '+' nor white space.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  // With the plus removed, from_chars would still take a minus, so "+-5" has to be refused here.
  if (text.empty() || (plus && (text[0] == '-' || text[0] == '+'))) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must reach the end of the text: "12a" stops after two characters and is refused, and
  // an overflow sets ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

AudioWindowTuning audio_window_tuning_from_env() {
  return {env_i32(kWindowMarginVariable, kDefaultWindowMargin),
          env_i32(kWindowMinimumVariable, kDefaultWindowMinimum)};
}

std::optional<int32_t> reduced_audio_window(size_t samples, const AudioWindowTuning& tuning) {
  const float seconds = float(samples) / 16000.0f;
  if (seconds > kFullWindowAbove || tuning.margin <= 0) return std::nullopt;
  // Summed in 64 bits, so a huge margin cannot overflow. With the defaults, 5 s give 64 + 250 =
  // 314, raised to 768; 20 s give 64 + 1000 = 1064.
  int64_t window = int64_t(tuning.margin) + window_units(seconds);
  window = std::max<int64_t>(window, tuning.minimum);
  // The cap comes last, so even a minimum above 1500 ends at 1500.
  return int32_t(std::min<int64_t>(window, kFullAudioWindow));
}

Result<std::string> transcribe_clip(const Engine& engine, std::span<const float> samples,
                                    std::string_view language, std::string_view prompt) {
  return transcribe_clip_whisper(engine, samples, language, prompt, false);
}

Result<std::string> transcribe_clip_whisper(const Engine& engine, std::span<const float> samples,
                                            std::string_view language, std::string_view prompt,
                                            bool full_window) {
  const std::vector<float> clean = cleaned_copy(samples);
  return engine.recognize_clip(clean, {std::string(language), std::string(prompt), full_window});
}

}  // namespace morvane
