// The messages a page sends over its bridge WebSocket: a greeting {"hello": {window, key}} or a
// call {"id", "cmd", "args"}. Reading one builds nothing from a malformed text, so anything a
// page sends, whoever it is, is either one of the two or refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvane {

struct PageGreeting {
  // Both present only when the greeting names a window and a key as texts; otherwise the page
  // greeted but stays remote.
  std::optional<std::string> window, key;
};

struct PageCall {
  uint64_t id = 0;
  std::string cmd;
  nlohmann::ordered_json args;  // null when the call has none
};

struct PageMessage {
  std::optional<PageGreeting> hello;  // set for a greeting
  PageCall call;                      // otherwise the call
};

// nullopt for a text outside the protocol: not a JSON object (see parse_json), or a call without
// an unsigned "id" or a text "cmd".
std::optional<PageMessage> read_page_message(std::string_view text);

}  // namespace morvane
