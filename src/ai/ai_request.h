// The one entry point for every text a language model writes for the program: the request
// goes to the cloud provider when the settings allow it for the task, else to the local model;
// a failed cloud request falls back to the local model when that is installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ai/ai_env.h"
#include "ai/local_llm.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

// Which cloud switch governs a request.
enum class AiTask : uint8_t {
  Prompts = 0,      // cloud_task_prompts
  Modes = 1,        // cloud_task_modes
  Summaries = 2,    // cloud_task_summaries
  Translation = 3,  // cloud_task_translation
};

struct AiRequest {
  std::string_view system;
  std::string_view user;
  uint64_t max_tokens = 0;  // before the cloud's clamp; the local model gets it unchanged
  double temperature = 0.2;
  const Settings& settings;
  AiTask task = AiTask::Prompts;
};

// The English name of a language code for prompts ("ru" gives "Russian"); "English" for any code
// not listed.
std::string_view english_language_name(std::string_view code);

// Cloud AI is on, a key is stored for the selected provider and the task's switch is on.
bool cloud_enabled_for_task(CredentialStore& credentials, const Settings& settings, AiTask task);

// The reply text, or the error text of the last path tried. Blocks; call it off the UI thread.
Result<std::string> ai_complete(const AiEnv& env, LocalLlm& local, const AiRequest& request);

}  // namespace morvane
