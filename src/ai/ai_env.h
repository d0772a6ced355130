// The facilities a cloud request uses: the credential store for the keys, the network and the
// configuration. Borrowed for the duration of one call.
#pragma once

#include "ai/ai_config.h"
#include "platform/credential_store.h"
#include "util/clock.h"
#include "util/http_client.h"

namespace morvane {

struct AiEnv {
  CredentialStore& credentials;
  HttpClient* http;  // null where there is no network: every request then fails to send
  const AiConfig& config;
  const Clock& clock;  // for elapsed times and the upload boundary
};

}  // namespace morvane
