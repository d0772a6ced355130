// The events a dictation sends to the pages (besides the history and library changes).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvane {

// A dictation's text was delivered.
struct Dictated {
  static constexpr std::string_view kName = "dictated";
  std::string text;
  nlohmann::ordered_json payload() const { return text; }
};

}  // namespace morvane
