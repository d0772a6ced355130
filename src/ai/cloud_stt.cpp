/*
 * Sends a recording to OpenAI's transcription endpoint as a multipart form and returns the trimmed
 * text. cloud_transcribe supplies the key and model and decides on a second try;
 * cloud_transcribe_request makes one exchange, with the form built by transcription_form. Reply
 * parsing and error texts are shared with the chat code.
 */
#include "ai/cloud_stt.h"

#include <limits>

#include "ai/cloud_chat.h"
#include "ai/providers.h"
#include "text/chars.h"

namespace morvane {

namespace {

constexpr std::string_view kName = "OpenAI";

// "Morvane-" and the wall time in nanoseconds since 1970 (0 outside the 64-bit range).
std::string make_boundary(const Clock& clock) {
  using namespace std::chrono;
  auto since = clock.wall_now().time_since_epoch();
  // The comparison is made in floating point because converting a far-off time to 64-bit
  // nanoseconds first could overflow. A time 1.5 seconds after 1970 gives "Morvane-1500000000";
  // one before 1970 gives "Morvane-0".
  auto limit = duration<long double, std::nano>(std::numeric_limits<int64_t>::max());
  int64_t ns = 0;
  if (since.count() >= 0 && duration<long double, std::nano>(since) <= limit) {
    ns = duration_cast<nanoseconds>(since).count();
  }
  return "Morvane-" + std::to_string(ns);
}

void add_field(std::string& form, std::string_view boundary, std::string_view name,
               std::string_view value) {
  // Every line ends in CR LF, and the empty line separates the part's header from its value, as
  // multipart requires. The value goes in unescaped.
  form.append("--").append(boundary).append("\r\n");
  form.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n\r\n");
  form.append(value).append("\r\n");
}

}  // namespace

std::string transcription_form(std::string_view boundary, std::string_view model,
                               std::string_view language, std::string_view hint,
                               std::string_view wav) {
  std::string form;
  add_field(form, boundary, "model", model);
  add_field(form, boundary, "response_format", "json");
  // "auto" is the program's own word for detection; leaving the field out lets the service detect
  // the language.
  if (language != "auto") add_field(form, boundary, "language", language);
  if (!hint.empty()) add_field(form, boundary, "prompt", hint);
  form.append("--").append(boundary).append("\r\n");
  form.append("Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n");
  form.append("Content-Type: audio/wav\r\n\r\n");
  // Appended by length, so zero bytes in the audio do not cut it short.
  form.append(wav);
  // The line break before the boundary belongs to the delimiter and not to the audio. The two
  // trailing dashes mark the end of the form.
  form.append("\r\n--").append(boundary).append("--\r\n");
  return form;
}

Result<std::string> cloud_transcribe_request(const AiEnv& env, const std::string& wav,
                                             std::string_view model, std::string_view language,
                                             std::string_view hint, const std::string& key) {
  if (!env.http) return no_connection_error(kName);
  // Made once, since the header and the form must carry the same boundary.
  const std::string boundary = make_boundary(env.clock);
  HttpRequest request;
  request.method = "POST";
  request.url = env.config.openai_base + "/v1/audio/transcriptions";
  request.headers = {{"Authorization", "Bearer " + key},
                     {"Content-Type", "multipart/form-data; boundary=" + boundary}};
  request.body = transcription_form(boundary, model, language, hint, wav);
  request.timeout = env.config.stt_timeout;
  Result<HttpResponse> response = env.http->send(request);
  if (!response) return no_connection_error(kName);
  // Parsed before the status is looked at, because an error reply holds the message that
  // status_error quotes.
  nlohmann::json reply = parse_reply(response->body);
  if (response->status == 401) return key_rejected_error(kName);
  if (response->status != 200) return status_error(kName, response->status, reply, response->body);
  const nlohmann::json& text = json_member(reply, "text");
  const std::string said = text.is_string() ? text.get<std::string>() : "";
  std::string_view trimmed = trim_white(said);
  if (trimmed.empty()) return err("OpenAI вернул пустой текст");
  return std::string(trimmed);
}

Result<std::string> cloud_transcribe(const AiEnv& env, const std::string& wav,
                                     std::string_view language, std::string_view hint,
                                     const Settings& settings) {
  std::optional<std::string> key = read_api_key(env.credentials, "openai");
  if (!key) return err("Ключ OpenAI не указан");
  std::string_view model =
      settings.cloud_stt_model.empty() ? kDefaultSttModel : settings.cloud_stt_model;
  Result<std::string> text = cloud_transcribe_request(env, wav, model, language, hint, *key);
  // The status is known here only from the error text, where status_error writes it after a space,
  // as in "OpenAI ответил ошибкой 404: …". Only the default model is replaced by the retry model;
  // a failure of any other model the user chose is reported. Each try has its own time limit, so
  // with the default 20 seconds the call can wait about 40.
  if (!text && model == kDefaultSttModel &&
      (text.error().find(" 400") != std::string::npos ||
       text.error().find(" 404") != std::string::npos)) {
    text = cloud_transcribe_request(env, wav, kRetrySttModel, language, hint, *key);
  }
  if (!text) return without_secret(text.error(), *key);
  return text;
}

}  // namespace morvane
