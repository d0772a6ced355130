#include "meetings/meetings.h"

#include <chrono>

#include "app/app_state.h"

namespace morvane {

std::optional<RecordingStatus> recording_status(const App& app) {
  std::optional<MeetingRecording> running = app.state().meeting_recording.get();
  if (!running) return std::nullopt;
  std::chrono::duration<double> elapsed = app.clock().now() - running->started_at;
  return RecordingStatus{running->meeting_id, elapsed.count()};
}

void close_call_prompt(const App& app) {
  if (app.windows().exists(kCallPromptWindowLabel)) {
    (void)app.windows().close(kCallPromptWindowLabel);
  }
}

}  // namespace morvane
