// The events the update cycle sends to the pages.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "update/pending_update.h"
#include "update/update.h"

namespace morvane {

// A verified update waits to be installed.
struct UpdateReady {
  static constexpr std::string_view kName = kUpdateReadyEvent;
  UpdateInfo info;
  nlohmann::ordered_json payload() const { return update_info_to_json(info); }
};

}  // namespace morvane
