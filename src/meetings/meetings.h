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

// None when no meeting recording runs; the elapsed time is 0 when the clock went backwards.
// Holds the recording lock only while it copies.
std::optional<RecordingStatus> recording_status(MeetingsState& state, const Clock& clock);

// Closes the window "callprompt" when it exists.
void close_call_prompt(PageWindows& windows);

}  // namespace morvane
