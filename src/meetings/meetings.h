// What the shell uses of the meetings: whether a recording runs, and closing the call prompt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "meetings/meetings_state.h"
#include "platform/page_windows.h"
#include "util/clock.h"

namespace morvane {

inline constexpr std::string_view kCallPromptWindowLabel = "callprompt";

struct RecordingStatus {
  std::string meeting_id;
  double seconds = 0;  // since the recording started
};

// None when no meeting recording runs. Holds the field's lock only while it copies.
std::optional<RecordingStatus> recording_status(const MeetingsState& state, const Clock& clock);

// Closes the window "callprompt" when it exists.
void close_call_prompt(PageWindows& windows);

}  // namespace morvane
