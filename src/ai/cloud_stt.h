// Cloud speech recognition: one dictation clip uploaded as a WAV file to the OpenAI audio
// transcription service with the user's OpenAI key. The dictation calls it as its cloud engine
// and decides itself whether to recognise locally after an error.
#pragma once

#include <string>
#include <string_view>

#include "ai/ai_env.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kDefaultSttModel = "gpt-transcribe";
inline constexpr std::string_view kRetrySttModel = "gpt-4o-transcribe";

// The multipart form: the text fields "model", "response_format", "language" (left out for
// "auto") and "prompt" (left out when empty), then the file "audio.wav", then the closing line.
std::string transcription_form(std::string_view boundary, std::string_view model,
                               std::string_view language, std::string_view hint,
                               std::string_view wav);

// One request with `model`; the trimmed text or an error text.
Result<std::string> cloud_transcribe_request(const AiEnv& env, const std::string& wav,
                                             std::string_view model, std::string_view language,
                                             std::string_view hint, const std::string& key);

// `wav` is the clip's WAV image (16 kHz mono 16-bit). The model is `cloud_stt_model` (or
// "gpt-transcribe"); an error naming status 400 or 404 for "gpt-transcribe" is retried once
// with "gpt-4o-transcribe".
Result<std::string> cloud_transcribe(const AiEnv& env, const std::string& wav,
                                     std::string_view language, std::string_view hint,
                                     const Settings& settings);

}  // namespace morvane
