// Where the AI subsystem's outside parties live and how long it waits for them. The program uses
// the defaults; tests point the addresses at loopback fakes and shorten the limits.
#pragma once

#include <chrono>
#include <string>

namespace morvane {

struct AiConfig {
  // Base addresses (scheme and host, no trailing slash) of the cloud APIs.
  std::string anthropic_base = "https://api.anthropic.com";
  std::string openai_base = "https://api.openai.com";
  std::string gemini_base = "https://generativelanguage.googleapis.com";
  // The code-hosting site that publishes the engine archive, and the model-hosting service.
  std::string code_host_base = "https://github.com";
  std::string model_host_base = "https://huggingface.co";
  // The engine archive: its path on the code-hosting site and the SHA-256 (lower-case hex) it
  // must have before it is unpacked. An empty checksum means the program carries no engine
  // download for this system, so a missing engine cannot be fetched.
  std::string engine_archive_path =
      "/ggml-org/llama.cpp/releases/download/b11139/llama-b11139-bin-ubuntu-x64.zip";
  std::string engine_archive_sha256;
  // An engine shipped beside the program; used instead of the data folder's when it exists.
  std::string bundled_engine;

  std::chrono::milliseconds chat_timeout{90'000};       // one cloud chat request
  std::chrono::milliseconds key_check_timeout{15'000};  // one key validation request
  std::chrono::milliseconds stt_timeout{20'000};        // one cloud transcription request
  std::chrono::milliseconds local_chat_timeout{300'000};
  std::chrono::milliseconds health_probe_timeout{2'000};
  std::chrono::milliseconds health_interval{400};
  std::chrono::milliseconds server_start_limit{180'000};
  std::chrono::milliseconds idle_tick{60'000};
  std::chrono::milliseconds idle_limit{300'000};  // a server idle for longer is stopped
};

}  // namespace morvane
