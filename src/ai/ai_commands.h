// The host commands of the AI features: the AI information record, saving and testing cloud
// keys, and the local model's catalogue, choice, removal and download.
#pragma once

#include "ai/ai_host.h"
#include "command/command_spec.h"

namespace morvane {

// The record of the AI settings page: providers, modes, which keys are stored, whether the
// local model is ready, the cloud speech models. Keys themselves never leave the store.
nlohmann::ordered_json ai_info(AiHost& host);

// The key is checked with one request to the provider's model list and stored when accepted;
// a blank key deletes the stored one.
Status ai_save_key(AiHost& host, std::string_view provider, std::string_view key);

// One short request to the selected provider: "Ответ за {} с: {}" with the seconds and answer.
Result<std::string> ai_test(AiHost& host);

CommandTable ai_commands(AiHost& host);

}  // namespace morvane
