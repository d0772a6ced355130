// The events the speech engines send to the pages.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "speech/model_download.h"

namespace morvane {

// A speech model's download: the model's id and the fraction done.
struct ModelProgress {
  static constexpr std::string_view kName = kModelProgressEvent;
  std::string model_id;
  double fraction = 0;
  nlohmann::ordered_json payload() const {
    return nlohmann::ordered_json::array({model_id, fraction});
  }
};

}  // namespace morvane
