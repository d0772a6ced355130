/*
 * Builds what a model request needs from the host's platform and state, and keeps one shared local
 * model service in the state record, made by the first call that asks for it. Stopping looks at
 * that record without creating a service.
 */
#include "ai/ai_host.h"

#include "ai/ai_request.h"
#include "util/free_port.h"

namespace morvane {

AiEnv ai_env(AiHost& host) {
  const Platform& p = host.services().platform();
  return AiEnv{*p.credentials, p.http, host.ai_state().config, *p.clock};
}

std::shared_ptr<LocalLlm> local_llm(AiHost& host) {
  AiState& state = host.ai_state();
  // The slot stays held through the check and the creation, so two first callers cannot make two
  // services.
  auto slot = state.local.lock();
  if (!*slot) {
    const Platform& p = host.services().platform();
    LlmEnv env{*p.processes, *p.clock, *p.system, p.http, state.config, find_free_port};
    *slot = std::make_shared<LocalLlm>(std::move(env), host.services().data_dir());
  }
  return *slot;
}

void init_local_llm(AiHost& host, std::string_view ai_model) {
  std::shared_ptr<LocalLlm> local = local_llm(host);
  local->select(ai_model);
}

void stop_llm_server(AiState& state) {
  if (std::shared_ptr<LocalLlm> local = state.local.get()) local->stop_server();
}

bool is_local_llm_ready(AiHost& host) {
  return local_llm(host)->ready();
}

AiComplete ai_completion(AiHost& host) {
  // The closure co-owns the local service but only borrows the credential store, network,
  // configuration and clock, which must outlive it.
  return [env = ai_env(host), local = local_llm(host)](const AiRequest& request) {
    return ai_complete(env, *local, request);
  };
}

bool ai_available(AiHost& host, const Settings& settings, AiTask task) {
  return cloud_enabled_for_task(*host.services().platform().credentials, settings, task) ||
         is_local_llm_ready(host);
}

}  // namespace morvane
