/*
 * Answers the AI commands by calling into one AiHost and packing what comes back as JSON.
 * ai_commands binds a handler to each command name; settings, credentials, the HTTP client and the
 * clock are reached through host.services(), while the request configuration and the running
 * download come from host.ai_state(). No state is kept here between calls. Failures travel as
 * error text in a Status or Result and leave as error replies, and an action with nothing to
 * report replies with JSON null.
 */
#include "ai/ai_commands.h"

#include <charconv>

#include "ai/ai_request.h"
#include "ai/cloud_chat.h"
#include "ai/llm_download.h"
#include "ai/modes.h"
#include "ai/providers.h"
#include "command/typed_command.h"
#include "text/chars.h"
#include "util/http_client.h"
#include "util/i18n.h"

namespace morvane {

using Json = nlohmann::ordered_json;

namespace {

// The provider's model-list request that checks a key.
HttpRequest key_check_request(const AiConfig& config, std::string_view provider,
                              const std::string& key) {
  // The key goes into a header exactly as given, so the caller must have trimmed it and passed it
  // through is_safe_header_value. Any provider id other than "claude" and "openai" takes the last
  // branch, so a new provider needs its own branch here.
  HttpRequest request;
  request.timeout = config.key_check_timeout;
  if (provider == "claude") {
    request.url = config.anthropic_base + "/v1/models?limit=1";
    request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
  } else if (provider == "openai") {
    request.url = config.openai_base + "/v1/models";
    request.headers = {{"authorization", "Bearer " + key}};
  } else {
    request.url = config.gemini_base + "/v1beta/models?pageSize=1";
    request.headers = {{"x-goog-api-key", key}};
  }
  return request;
}

// Seconds with exactly one digit after a point, whatever the locale.
std::string one_decimal(float seconds) {
  char buffer[32];
  // to_chars writes no terminating zero, so the string's end comes from end.ptr. For example, 1.26
  // becomes "1.3" and 2 becomes "2.0".
  auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
  return std::string(buffer, end.ptr);
}

uint32_t ram_gb(const SystemFacts& system) {
  std::optional<uint64_t> bytes = system.total_memory_bytes();
  // The shift drops the fraction of a GiB and the 1 makes up for it: a machine reporting 15.6 GiB
  // gives 15 + 1 = 16. An unknown memory size also counts as 16.
  return bytes ? static_cast<uint32_t>((*bytes >> 30) + 1) : 16;
}

Json llm_info(AiHost& host) {
  std::shared_ptr<LocalLlm> local = local_llm(host);
  Json models = Json::array();
  for (const LocalModel& m : local_models()) {
    models.push_back({{"id", m.id},
                      {"title", m.title},
                      {"hint", m.hint},
                      {"detail", m.detail},
                      {"file", m.file},
                      {"size_text", m.size_text},
                      {"min_ram", m.min_ram},
                      {"downloaded", local->downloaded(m)}});
  }
  Json info = Json::object();
  info["models"] = std::move(models);
  info["current"] = host.services().settings().ai_model;
  info["ready"] = local->ready();
  info["ram_gb"] = ram_gb(*host.services().platform().system);
  std::optional<LlmDownloadState> running = host.ai_state().download.get();
  // A running download is the pair [id, fraction], otherwise null. Both values come from the one
  // copy taken above, so they belong to the same moment.
  info["downloading"] = running ? Json::array({running->id, running->fraction}) : Json(nullptr);
  return info;
}

void llm_delete(AiHost& host, const std::string& id) {
  // An id missing from the catalogue deletes nothing, yet the settings step and the broadcast
  // below still run.
  if (const LocalModel* model = find_local_model(id)) local_llm(host)->delete_model(*model);
  host.services().change_settings([&](Settings& s) {
    // Only deleting the selected model clears the flag; ai_model itself keeps its value.
    if (s.ai_model == id) s.ai_auto_download = false;
  });
  host.services().broadcast_state();
}

// The commands' argument records.
struct SaveKeyArgs {
  std::string provider;
  std::string key;
  static constexpr auto args() {
    return std::tuple{arg("provider", &SaveKeyArgs::provider), arg("key", &SaveKeyArgs::key)};
  }
};

// A local model by its catalogue id.
struct ModelArgs {
  std::string id;
  static constexpr auto args() { return std::tuple{arg("id", &ModelArgs::id)}; }
};

CommandReply null_or(const Status& status) {
  if (!status) return err(status.error());
  return Json(nullptr);
}

}  // namespace

Json ai_info(AiHost& host) {
  Json providers = Json::array();
  for (const AiProvider& p : ai_providers()) {
    Json models = Json::array();
    for (const ProviderModel& m : p.models) models.push_back({{"id", m.id}, {"title", m.title}});
    providers.push_back({{"id", p.id},
                         {"title", p.title},
                         {"key_hint", p.key_hint},
                         {"console", p.console},
                         {"models", std::move(models)}});
  }
  Json modes = Json::array();
  for (const DictationMode& m : dictation_modes()) {
    modes.push_back({{"id", m.id}, {"title", m.title}, {"summary", m.summary}});
  }
  Json keys = Json::array();
  // Each entry is a pair of provider id and stored flag, not an object as in the provider and mode
  // lists.
  for (const auto& [id, stored] : provider_key_flags(*host.services().platform().credentials)) {
    keys.push_back(Json::array({id, stored}));
  }
  Json stt = Json::array();
  for (const CloudSttModel& m : cloud_stt_models()) stt.push_back(Json::array({m.id, m.title}));

  Json info = Json::object();
  info["providers"] = std::move(providers);
  info["modes"] = std::move(modes);
  info["keys"] = std::move(keys);
  info["local_ready"] = is_local_llm_ready(host);
  info["stt_models"] = std::move(stt);
  return info;
}

Status ai_save_key(AiHost& host, std::string_view provider, std::string_view key) {
  CredentialStore& credentials = *host.services().platform().credentials;
  const std::string trimmed(trim_white(key));
  // A blank key is handled before the provider lookup and without any request, so a stored key can
  // be removed offline.
  if (trimmed.empty()) return store_api_key(credentials, provider, trimmed);
  const AiProvider* p = nullptr;
  for (const AiProvider& candidate : ai_providers()) {
    if (candidate.id == provider) p = &candidate;
  }
  if (!p) return err(std::string("Неизвестный провайдер"));
  // A key with a line break or another control character cannot go into a request header, so
  // it is refused here, before anything is sent.
  if (!is_safe_header_value(trimmed)) return malformed_key_error(p->title);

  HttpClient* http = host.services().platform().http;
  // Starting from an error makes a missing HTTP client end like a failed send. This text is not
  // shown, since both cases return no_connection_error below.
  Result<HttpResponse> response = err("no network");
  if (http) response = http->send(key_check_request(host.ai_state().config, p->id, trimmed));
  if (!response) return no_connection_error(p->title);
  const long status = response->status;
  if (status == 200) return store_api_key(credentials, p->id, trimmed);
  // A 400 counts as a rejected key for "gemini" alone; from the other providers it is reported as
  // a general status error. The stored key is left as it was on every failure.
  if (status == 401 || status == 403 || (status == 400 && p->id == "gemini")) {
    return key_rejected_error(p->title);
  }
  // The message is built from the provider's reply, which could quote the key, so the key is
  // passed to without_secret before the text is returned.
  Err rejected = status_error(p->title, status, parse_reply(response->body), response->body);
  return without_secret(rejected.text, trimmed);
}

Result<std::string> ai_test(AiHost& host) {
  const Settings settings = host.services().settings();
  const Clock& clock = *host.services().platform().clock;
  const SteadyTime started = clock.now();
  std::string_view lang = current_ui_language();
  // Keeps the part before the first hyphen: "pt-BR" gives "pt". Without a hyphen, find returns
  // npos and the whole tag stays.
  lang = lang.substr(0, lang.find('-'));
  const std::string system =
      "Answer in one short sentence in " + std::string(english_language_name(lang)) + ".";
  Result<std::string> answer =
      cloud_complete(ai_env(host), settings, system, "Say that everything works.", 64, 0.2);
  if (!answer) return answer;
  const float seconds = std::chrono::duration<float>(clock.now() - started).count();
  return t_format("Ответ за {} с: {}", {one_decimal(seconds), *answer});
}

// The handlers hold the host by reference, so it must outlive the returned table.
CommandTable ai_commands(AiHost& host) {
  using namespace command_kinds;
  auto info = [&host](const CommandArgs&) -> CommandReply { return ai_info(host); };
  auto save_key = [&host](const SaveKeyArgs& a) {
    return null_or(ai_save_key(host, a.provider, a.key));
  };
  auto test = [&host](const CommandArgs&) -> CommandReply {
    Result<std::string> reply = ai_test(host);
    if (!reply) return err(reply.error());
    return Json(*reply);
  };
  auto list = [&host](const CommandArgs&) -> CommandReply { return llm_info(host); };
  // The id is not checked here, and the reply is null whatever it names.
  auto select = [&host](const ModelArgs& a) -> CommandReply {
    set_local_llm_model(host, a.id);
    return Json(nullptr);
  };
  auto remove = [&host](const ModelArgs& a) -> CommandReply {
    llm_delete(host, a.id);
    return Json(nullptr);
  };
  auto download = [&host](const ModelArgs& a) { return null_or(download_local_llm(host, a.id)); };
  return {
      {"ai_info", S, {}, info},
      typed_command<SaveKeyArgs>("ai_save_key", A, save_key),
      {"ai_test", A, {}, test},
      {"llm_info", S, {}, list},
      typed_command<ModelArgs>("llm_select", S, select),
      typed_command<ModelArgs>("llm_delete", S, remove),
      typed_command<ModelArgs>("llm_download", A, download),
  };
}

}  // namespace morvane
