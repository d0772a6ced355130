// The meetings' part of the program's shared state: the recording that runs, if any.
#pragma once

#include <optional>

#include "meetings/meeting.h"
#include "util/guarded.h"

namespace morvane {

struct MeetingsState {
  Guarded<std::optional<MeetingRecording>> meeting_recording;
};

}  // namespace morvane
