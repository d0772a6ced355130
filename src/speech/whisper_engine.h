// The whisper engine: a whisper model loaded by whisper.cpp. The model's context is shared by
// every recognition; each recognition creates its own per-call state from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "speech/engine.h"
#include "util/result.h"
#include "whisper.h"

namespace morvane {

inline constexpr std::string_view kBadModelPath = "Неверный путь к модели";
inline constexpr std::string_view kModelLoadFailed = "Не удалось загрузить модель распознавания";

struct WhisperEngineParams {
  std::filesystem::path model_path;
  std::string model_id;  // the catalogue id as the settings hold it
  bool use_gpu = true;
  bool flash_attn = false;
  int gpu_device = 0;
  unsigned processors = 0;  // logical processors; 0 when unknown
  int clip_threads = 0;     // a clip's recognition threads; 0: clip_thread_count(processors)
};

// GPU use on (the Vulkan back end where the build has one), flash attention off, device 0, the
// machine's processor count.
WhisperEngineParams whisper_engine_default_params();

Result<EngineRef> load_whisper_engine(const WhisperEngineParams& params);
// load_whisper_engine with the default parameters for this model file and id.
Result<EngineRef> load_whisper_model(const std::filesystem::path& path, std::string_view id);

// Recognition threads: up to 4 for a clip, half the processors within 4..8 for long audio; 4
// when the processor count is unknown.
int clip_thread_count(unsigned processors);
int long_thread_count(unsigned processors);

// The greedy parameters shared by clips and long audio. `language` must outlive the parameters;
// "auto" and codes whisper does not know (logged) leave the detection to the engine.
whisper_full_params whisper_base_params(const std::string& language, int threads);
// A clip's parameters: the base ones, the prompt when not empty (the request must outlive the
// parameters) and the audio window when reduced.
whisper_full_params whisper_clip_params(const ClipRequest& request, int threads,
                                        std::optional<int32_t> audio_window);

}  // namespace morvane
