// Cloud chat completions: one request to the provider chosen in the settings, over one of three
// wire protocols (Anthropic messages, OpenAI chat completions, Gemini generateContent), and the
// helpers they share for reading replies and making the error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_env.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kNoKeyError = "Ключ облачного ИИ не указан";
inline constexpr std::string_view kRefusalError = "Облачный ИИ отказался выполнять этот запрос";
inline constexpr std::string_view kEmptyReplyError = "Облачный ИИ вернул пустой ответ";

// The member of an object, or null for anything else.
const nlohmann::json& json_member(const nlohmann::json& value, std::string_view name);
// The first element of a non-empty array, or null.
const nlohmann::json& json_first(const nlohmann::json& value);
// A body as JSON; a body that does not parse, or nests too deep, is null. Ill-formed UTF-8 in it
// reads as U+FFFD.
nlohmann::json parse_reply(std::string_view body);
// A request body as sent: compact, with ill-formed UTF-8 of the texts in it (a selection from
// the clipboard, a file name) sent as U+FFFD instead of failing the request.
std::string request_body_text(const nlohmann::json& body);
// "error"."message" when it is a text, else the first 200 characters of the body.
std::string api_error_message(const nlohmann::json& reply, std::string_view body);
// The text trimmed of white space, or kEmptyReplyError when nothing is left.
Result<std::string> require_nonempty_reply(std::string_view text);
// "Нет связи с {}. Проверьте интернет", translated and filled with the provider's name.
Err no_connection_error(std::string_view name);
Err key_rejected_error(std::string_view title);
// For a key that holds a line break or another control character.
Err malformed_key_error(std::string_view title);
Err status_error(std::string_view title, long status, const nlohmann::json& reply,
                 std::string_view body);

// The error with every occurrence of the key replaced, for a provider that echoes it back.
Err without_secret(const std::string& error, std::string_view key);

// The "text" of the items of type "text", joined without separators.
std::string collect_text_blocks(const nlohmann::json& content);
// The "text" of the parts that are not thoughts ("thought": true), joined without separators.
std::string collect_non_thought_parts(const nlohmann::json& parts);

// One exchange each; `budget` is already clamped. Anthropic and OpenAI retry once on 400.
Result<std::string> anthropic_request(const AiEnv& env, std::string_view system,
                                      std::string_view user, const std::string& key,
                                      const std::string& model, uint64_t budget,
                                      bool allow_fallback);
Result<std::string> openai_chat_request(const AiEnv& env, std::string_view system,
                                        std::string_view user, const std::string& key,
                                        const std::string& model, uint64_t budget,
                                        bool with_effort);
Result<std::string> gemini_request(const AiEnv& env, std::string_view system, std::string_view user,
                                   const std::string& key, const std::string& model,
                                   uint64_t budget, double temperature);

// The request to the provider of `cloud_provider` with its stored key and selected model; the
// token budget is clamped to 1024..16000. Never retries across providers, never falls back.
Result<std::string> cloud_complete(const AiEnv& env, const Settings& settings,
                                   std::string_view system, std::string_view user,
                                   uint64_t max_tokens, double temperature);

}  // namespace morvane
