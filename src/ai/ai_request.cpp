/*
 * Decides where a request for model text goes. The cloud check combines the master switch, the
 * stored key and the task's own switch; ai_complete acts on it, trying the cloud first and the
 * local model second.
 */
#include "ai/ai_request.h"

#include "ai/cloud_chat.h"
#include "ai/providers.h"
#include "util/log.h"

namespace morvane {

std::string_view english_language_name(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"de", "German"},     {"es", "Spanish"}, {"fr", "French"},    {"it", "Italian"},
      {"pt", "Portuguese"}, {"tr", "Turkish"}, {"uk", "Ukrainian"}, {"zh", "Chinese"},
      {"ja", "Japanese"},   {"ko", "Korean"},  {"ru", "Russian"}};
  for (const auto& [c, name] : kNames) {
    if (c == code) return name;
  }
  return "English";
}

bool cloud_enabled_for_task(CredentialStore& credentials, const Settings& settings, AiTask task) {
  if (!settings.cloud_ai) return false;
  if (!read_api_key(credentials, provider_for_setting(settings.cloud_provider).id)) return false;
  switch (task) {
    case AiTask::Modes:
      return settings.cloud_task_modes;
    case AiTask::Summaries:
      return settings.cloud_task_summaries;
    case AiTask::Translation:
      return settings.cloud_task_translation;
    case AiTask::Prompts:
      // Prompts leaves the switch here so that the final return also gives an answer for a value
      // outside the enum.
      break;
  }
  return settings.cloud_task_prompts;
}

Result<std::string> ai_complete(const AiEnv& env, LocalLlm& local, const AiRequest& request) {
  if (cloud_enabled_for_task(env.credentials, request.settings, request.task)) {
    Result<std::string> cloud = cloud_complete(env, request.settings, request.system, request.user,
                                               request.max_tokens, request.temperature);
    // Without a ready local model the cloud's error is returned, so the user learns why the cloud
    // failed and not that a local model is absent.
    if (cloud || !local.ready()) return cloud;
    // cloud_complete has already replaced the key in this text.
    log_line("cloud AI failed: " + cloud.error());
  }
  return local.complete(request.system, request.user, request.max_tokens, request.temperature);
}

}  // namespace morvane
