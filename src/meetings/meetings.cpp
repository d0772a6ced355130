#include "meetings/meetings.h"

#include <chrono>

namespace morvane {

std::optional<RecordingStatus> recording_status(const MeetingsState& state, const Clock& clock) {
  std::optional<MeetingRecording> running = state.meeting_recording.get();
  if (!running) return std::nullopt;
  std::chrono::duration<double> elapsed = clock.now() - running->started_at;
  return RecordingStatus{running->meeting_id, elapsed.count()};
}

void close_call_prompt(PageWindows& windows) {
  if (windows.exists(kCallPromptWindowLabel)) (void)windows.close(kCallPromptWindowLabel);
}

}  // namespace morvane
