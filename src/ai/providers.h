// The cloud chat providers and the cloud speech-recognition models (constant tables), and the
// provider keys kept in the credential store under "Morvane/<provider id>".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/credential_store.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

struct ProviderModel {
  std::string_view id;
  std::string_view title;
};

struct AiProvider {
  std::string_view id;
  std::string_view title;
  std::string_view short_name;        // in the no-connection text of the chat requests
  std::string_view key_hint;          // the fixed beginning of the vendor's key format and "…"
  std::string_view console;           // where the user creates keys
  std::vector<ProviderModel> models;  // the first is the default
};

// "claude", "openai", "gemini", in this order.
const std::vector<AiProvider>& ai_providers();

struct CloudSttModel {
  std::string_view id;
  std::string_view title;
};

// "gpt-transcribe", "gpt-4o-mini-transcribe", in this order.
const std::array<CloudSttModel, 2>& cloud_stt_models();

// The provider named by the setting `cloud_provider`; any other value names "claude".
const AiProvider& provider_for_setting(std::string_view cloud_provider);
// The provider's model setting, trimmed, or its first catalogue model when that is blank.
std::string selected_cloud_model(const Settings& settings);

// The stored key of a provider; none when missing, empty, unreadable or not UTF-8.
std::optional<std::string> read_api_key(CredentialStore& credentials, std::string_view provider);
// Stores the trimmed key as "Morvane/<provider>" with the user "Morvane"; a blank key deletes the
// stored one (a failed deletion is ignored). A refused write gives "Не удалось сохранить ключ: {}".
Status store_api_key(CredentialStore& credentials, std::string_view provider, std::string_view key);
// For each provider in table order: its id and whether a key is stored.
std::vector<std::pair<std::string, bool>> provider_key_flags(CredentialStore& credentials);
// The ids of the providers with a stored key, in table order.
std::vector<std::string> providers_with_keys(CredentialStore& credentials);

}  // namespace morvane
