// The events the meetings send to the pages.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "meetings/meeting_recorder.h"

namespace morvane {

// The meeting list with the running recording, as the meetings page shows it (throttled).
struct MeetingsChanged {
  static constexpr std::string_view kName = "meetings";
  nlohmann::ordered_json view;  // build_meetings_view
  nlohmann::ordered_json payload() const { return view; }
};

// To the meeting badge: the recording's length so far and the loudness of its sound.
struct MeetingBadge {
  static constexpr std::string_view kName = kBadgeEvent;
  double seconds = 0;  // since the recording started
  float level = 0;
  nlohmann::ordered_json payload() const { return nlohmann::ordered_json::array({seconds, level}); }
};

}  // namespace morvane
