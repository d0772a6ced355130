// The meeting records kept in AppState: the recorded and imported meetings, and the recording
// that runs.
#pragma once

#include <string>

#include "util/clock.h"

namespace morvane {

struct Meeting {
  std::string id;
};

struct MeetingRecording {
  std::string meeting_id;
  SteadyTime started_at{};
};

}  // namespace morvane
