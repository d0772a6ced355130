// The events the AI subsystem sends to the pages.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvane {

// The local model's download: the model's id and the fraction done; an empty id with 1 when the
// download has ended, however it ended.
struct LlmProgress {
  static constexpr std::string_view kName = "llm-progress";
  std::string model_id;
  double fraction = 0;
  nlohmann::ordered_json payload() const {
    return nlohmann::ordered_json::array({model_id, fraction});
  }
};

}  // namespace morvane
