/*
 * Sends one chat request to the selected provider and turns the reply into trimmed text or a
 * readable error. cloud_complete picks the key, model and token budget and calls one of three
 * protocol functions; each builds its JSON body, posts it through post_json and reads the answer
 * with null-tolerant lookups. Refusals, rejected keys, lost connections and other statuses become
 * separate errors. On the way out cloud_complete replaces the key in any error text.
 */
#include "ai/cloud_chat.h"

#include <algorithm>

#include "ai/providers.h"
#include "text/chars.h"
#include "util/i18n.h"
#include "util/json_read.h"
#include "util/unicode.h"

namespace morvane {

using JsonValue = nlohmann::json;  // members sorted by name, as the servers receive them

namespace {

// The lookups below return references, so their "nothing found" answer has to be an object that
// outlives every call.
const JsonValue kNull;

constexpr std::string_view kAnthropicVersion = "2023-06-01";
constexpr std::string_view kAnthropicBeta = "server-side-fallback-2026-07-01";

struct Exchange {
  long status = 0;
  std::string body;
  // Null when the body is not JSON, as with an HTML error page from a proxy; the body text then
  // serves for the error message.
  JsonValue reply;
};

// One POST of a JSON body; nothing when it could not be sent or no reply came in time.
std::optional<Exchange> post_json(const AiEnv& env, std::string url, HttpHeaders headers,
                                  const JsonValue& body) {
  // A missing network and a failed send give the same empty result, which callers report as no
  // connection. A reply with an error status is still an Exchange, and the caller judges the
  // status.
  if (!env.http) return std::nullopt;
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = request_body_text(body);
  request.timeout = env.config.chat_timeout;
  Result<HttpResponse> response = env.http->send(request);
  if (!response) return std::nullopt;
  // The body is made valid UTF-8 here because part of it may end up in an error text shown to the
  // user.
  Exchange out{response->status, to_valid_utf8(response->body), {}};
  out.reply = parse_reply(out.body);
  return out;
}

const AiProvider& provider(std::string_view id) {
  return provider_for_setting(id);
}

// True when the id can stand in the request path as it is: printable ASCII without "#" or "?",
// which would end the path, and without "." or ".." segments, which the address would fold
// away. Such an id reaches the server exactly as the user wrote it.
bool fits_request_path(std::string_view id) {
  for (char c : id) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '#' || c == '?') return false;
  }
  // Takes the id apart at each slash. For "a/.." the first segment is "a" and from becomes 3 - 1 =
  // 2, so the second is ".." and the id is refused, while "a..b" is one ordinary segment and
  // passes. Without a further slash, slash equals the size and from steps past it, which ends the
  // loop.
  for (size_t from = 0; from <= id.size();) {
    size_t slash = std::min(id.find('/', from), id.size());
    std::string_view segment = id.substr(from, slash - from);
    if (segment == "." || segment == "..") return false;
    from = slash + 1;
  }
  return true;
}

// Matches by prefix, so a longer id that begins with one of these names counts as well.
bool strong_claude_model(std::string_view model) {
  return model.starts_with("claude-opus-5") || model.starts_with("claude-sonnet-5");
}

}  // namespace

// The result points into value or at kNull, so it must not outlive value. Because null is accepted
// as input, lookups can be chained unchecked: for a reply without "choices", json_member gives
// null, json_first of that gives null, and "message" of that is null again.
const JsonValue& json_member(const JsonValue& value, std::string_view name) {
  if (!value.is_object()) return kNull;
  auto it = value.find(name);
  return it == value.end() ? kNull : *it;
}

const JsonValue& json_first(const JsonValue& value) {
  return value.is_array() && !value.empty() ? value.front() : kNull;
}

JsonValue parse_reply(std::string_view body) {
  Result<JsonValue> parsed = parse_json_sorted(to_valid_utf8(body), kServerReplyReading);
  return parsed ? std::move(parsed).value() : JsonValue();
}

std::string request_body_text(const JsonValue& body) {
  return body.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

std::string api_error_message(const JsonValue& reply, std::string_view body) {
  const JsonValue& message = json_member(json_member(reply, "error"), "message");
  if (message.is_string()) return message.get<std::string>();
  // Counts characters, not bytes, so the cut never splits one: of 250 two-byte Cyrillic letters
  // the first 200 are kept, which puts end at 400.
  size_t end = 0;
  for (int i = 0; i < 200 && end < body.size(); ++i) next_char(body, end);
  return to_valid_utf8(body.substr(0, end));
}

Result<std::string> require_nonempty_reply(std::string_view text) {
  std::string_view trimmed = trim_white(text);
  if (trimmed.empty()) return err(std::string(kEmptyReplyError));
  // Copied, because trimmed only points into the caller's text, which is often a temporary.
  return std::string(trimmed);
}

Err no_connection_error(std::string_view name) {
  return err(t_format("Нет связи с {}. Проверьте интернет", {std::string(name)}));
}

Err key_rejected_error(std::string_view title) {
  return err(
      t_format("Ключ {} не подходит. Проверьте его в личном кабинете", {std::string(title)}));
}

Err malformed_key_error(std::string_view title) {
  return err(t_format(
      "Ключ {} содержит недопустимые символы (например, перенос строки). Скопируйте его заново",
      {std::string(title)}));
}

Err status_error(std::string_view title, long status, const JsonValue& reply,
                 std::string_view body) {
  return err(t_format("{} ответил ошибкой {}: {}", {std::string(title), std::to_string(status),
                                                    api_error_message(reply, body)}));
}

Err without_secret(const std::string& error, std::string_view key) {
  // An empty key leaves the error as it is.
  return err(key.empty() ? error : replace_text(error, key, "…"));
}

std::string collect_text_blocks(const JsonValue& content) {
  std::string text;
  // Callers pass only arrays, since looping over an object would visit its member values. An item
  // that is not an object yields null for both lookups and is skipped.
  for (const JsonValue& item : content) {
    const JsonValue& piece = json_member(item, "text");
    if (json_member(item, "type") == "text" && piece.is_string()) {
      text += piece.get<std::string>();
    }
  }
  return text;
}

std::string collect_non_thought_parts(const JsonValue& parts) {
  std::string text;
  for (const JsonValue& part : parts) {
    // Only a boolean true marks a thought; a part without the member compares null with true and
    // is kept.
    if (json_member(part, "thought") == true) continue;
    const JsonValue& piece = json_member(part, "text");
    if (piece.is_string()) text += piece.get<std::string>();
  }
  return text;
}

Result<std::string> anthropic_request(const AiEnv& env, std::string_view system,
                                      std::string_view user, const std::string& key,
                                      const std::string& model, uint64_t budget,
                                      bool allow_fallback) {
  const AiProvider& p = provider("claude");
  const bool strong = strong_claude_model(model);
  // strong stays the same on both tries, while beta holds on the first try only. The retry
  // therefore keeps the effort setting and drops the fallback option along with its header.
  const bool beta = strong && allow_fallback;
  JsonValue body = {{"max_tokens", budget},
                    {"messages", JsonValue::array({{{"content", user}, {"role", "user"}}})},
                    {"model", model},
                    {"system", system}};
  if (strong) body["output_config"] = {{"effort", "low"}};
  if (beta) body["fallbacks"] = "default";
  HttpHeaders headers = {{"x-api-key", key}, {"anthropic-version", std::string(kAnthropicVersion)}};
  if (beta) headers.emplace_back("anthropic-beta", std::string(kAnthropicBeta));

  auto x = post_json(env, env.config.anthropic_base + "/v1/messages", std::move(headers), body);
  if (!x) return no_connection_error(p.short_name);
  if (x->status == 200) {
    // Checked before the content, so text that came with a refusal is not passed off as the
    // answer.
    if (json_member(x->reply, "stop_reason") == "refusal") return err(std::string(kRefusalError));
    const JsonValue& content = json_member(x->reply, "content");
    return require_nonempty_reply(content.is_array() ? collect_text_blocks(content) : "");
  }
  // A 400 may mean the server does not accept the beta option, so the request is sent again
  // without it. With allow_fallback false, beta is false in the second call, and another 400 falls
  // through to status_error: two requests at most.
  if (x->status == 400 && beta) {
    return anthropic_request(env, system, user, key, model, budget, false);
  }
  if (x->status == 401 || x->status == 403) return key_rejected_error(p.title);
  return status_error(p.title, x->status, x->reply, x->body);
}

Result<std::string> openai_chat_request(const AiEnv& env, std::string_view system,
                                        std::string_view user, const std::string& key,
                                        const std::string& model, uint64_t budget,
                                        bool with_effort) {
  const AiProvider& p = provider("openai");
  JsonValue body = {{"max_completion_tokens", budget},
                    {"messages", JsonValue::array({{{"content", system}, {"role", "system"}},
                                                   {{"content", user}, {"role", "user"}}})},
                    {"model", model}};
  if (with_effort) body["reasoning_effort"] = "low";

  auto x = post_json(env, env.config.openai_base + "/v1/chat/completions",
                     {{"authorization", "Bearer " + key}}, body);
  if (!x) return no_connection_error(p.short_name);
  if (x->status == 401) return key_rejected_error(p.title);
  // The model may not know reasoning_effort, so one more try goes out without it. The flag is then
  // false, so a second 400 is reported as a status error.
  if (x->status == 400 && with_effort) {
    return openai_chat_request(env, system, user, key, model, budget, false);
  }
  if (x->status == 200) {
    const JsonValue& message = json_member(json_first(json_member(x->reply, "choices")), "message");
    const JsonValue& refusal = json_member(message, "refusal");
    // A refusal member may be present but null or empty in a normal answer, so only a non-empty
    // text counts.
    if (refusal.is_string() && !refusal.get<std::string>().empty()) {
      return err(std::string(kRefusalError));
    }
    const JsonValue& content = json_member(message, "content");
    return require_nonempty_reply(content.is_string() ? content.get<std::string>() : "");
  }
  return status_error(p.title, x->status, x->reply, x->body);
}

Result<std::string> gemini_request(const AiEnv& env, std::string_view system, std::string_view user,
                                   const std::string& key, const std::string& model,
                                   uint64_t budget, double temperature) {
  const AiProvider& p = provider("gemini");
  // Here the model id becomes part of the URL, unlike in the other two protocols, where it travels
  // in the JSON body. It is checked before anything is sent.
  if (!fits_request_path(model)) {
    return err(t_format("Название модели «{}» нельзя передать в адресе запроса к {}",
                        {model, std::string(p.short_name)}));
  }
  JsonValue body = {
      {"contents",
       JsonValue::array({{{"parts", JsonValue::array({{{"text", user}}})}, {"role", "user"}}})},
      {"generationConfig", {{"maxOutputTokens", budget}, {"temperature", temperature}}},
      {"systemInstruction", {{"parts", JsonValue::array({{{"text", system}}})}}}};

  auto x = post_json(env, env.config.gemini_base + "/v1beta/models/" + model + ":generateContent",
                     {{"x-goog-api-key", key}}, body);
  if (!x) return no_connection_error(p.short_name);
  if (x->status == 401 || x->status == 403) return key_rejected_error(p.title);
  if (x->status == 200) {
    const JsonValue& candidate = json_first(json_member(x->reply, "candidates"));
    // A blocked candidate may carry no parts at all; without this test it would be reported as an
    // empty reply.
    if (json_member(candidate, "finishReason") == "SAFETY") return err(std::string(kRefusalError));
    const JsonValue& parts = json_member(json_member(candidate, "content"), "parts");
    return require_nonempty_reply(parts.is_array() ? collect_non_thought_parts(parts) : "");
  }
  return status_error(p.title, x->status, x->reply, x->body);
}

Result<std::string> cloud_complete(const AiEnv& env, const Settings& settings,
                                   std::string_view system, std::string_view user,
                                   uint64_t max_tokens, double temperature) {
  const AiProvider& p = provider_for_setting(settings.cloud_provider);
  std::optional<std::string> key = read_api_key(env.credentials, p.id);
  if (!key) return err(std::string(kNoKeyError));
  // A request for 300 tokens is raised to 1024 and one for 50000 is cut to 16000, while 4000
  // passes unchanged.
  const uint64_t budget = std::clamp<uint64_t>(max_tokens, 1024, 16000);
  const std::string model = selected_cloud_model(settings);
  // Gemini is the branch for any id other than the two named. It alone receives the temperature;
  // the other two requests carry none. The true arguments permit the single retry on 400.
  Result<std::string> reply =
      p.id == "claude"   ? anthropic_request(env, system, user, *key, model, budget, true)
      : p.id == "openai" ? openai_chat_request(env, system, user, *key, model, budget, true)
                         : gemini_request(env, system, user, *key, model, budget, temperature);
  // status_error quotes the server's message, and a provider may repeat the key in it, so every
  // error passes through here before it leaves.
  if (!reply) return without_secret(reply.error(), *key);
  return reply;
}

}  // namespace morvane
