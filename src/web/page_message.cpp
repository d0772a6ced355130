/*
 * Turns a page's text into a greeting or a call, checking each field's type before reading it, and
 * yields nullopt for other input.
 */
#include "web/page_message.h"

#include "util/json_read.h"

namespace morvane {

namespace {

using json = nlohmann::ordered_json;

PageGreeting read_greeting(const json& hello) {
  PageGreeting greeting;
  if (!hello.is_object()) return greeting;
  auto window = hello.find("window");
  auto key = hello.find("key");
  if (window == hello.end() || !window->is_string() || key == hello.end() || !key->is_string()) {
    return greeting;
  }
  greeting.window = window->get<std::string>();
  greeting.key = key->get<std::string>();
  return greeting;
}

}  // namespace

std::optional<PageMessage> read_page_message(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  json& m = *parsed;
  PageMessage message;
  // A "hello" key decides the kind: call fields beside it are ignored, and a malformed greeting
  // still counts as one, with window and key left unset.
  if (auto hello = m.find("hello"); hello != m.end()) {
    message.hello = read_greeting(*hello);
    return message;
  }
  auto id = m.find("id");
  auto cmd = m.find("cmd");
  // Ids such as -1, 1.5 or "1" are refused.
  if (id == m.end() || !id->is_number_unsigned() || cmd == m.end() || !cmd->is_string()) {
    return std::nullopt;
  }
  message.call.id = id->get<uint64_t>();
  message.call.cmd = cmd->get<std::string>();
  if (auto args = m.find("args"); args != m.end()) message.call.args = std::move(*args);
  return message;
}

}  // namespace morvane
