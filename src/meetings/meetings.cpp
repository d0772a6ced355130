/*
 * Copies the running recording's details to work out its elapsed time, and closes the call prompt
 * window.
 */
#include "meetings/meetings.h"

#include <algorithm>
#include <chrono>

namespace morvane {

std::optional<RecordingStatus> recording_status(MeetingsState& state, const Clock& clock) {
  std::optional<MeetingRecording> running;
  {
    // The lock ends with this block, so the clock is read without holding it.
    auto slot = state.meeting_recording.lock();
    if (*slot) running = (*slot)->info();
  }
  if (!running) return std::nullopt;
  std::chrono::duration<double> elapsed = clock.now() - running->started_at;
  return RecordingStatus{running->meeting_id, std::max(0.0, elapsed.count())};
}

void close_call_prompt(PageWindows& windows) {
  if (windows.exists(kCallPromptWindowLabel)) (void)windows.close(kCallPromptWindowLabel);
}

}  // namespace morvane
