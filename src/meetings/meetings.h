// What the shell uses of the meetings: whether a recording runs, and closing the call prompt.
#pragma once

#include <optional>
#include <string>

namespace morvane {

class App;

inline constexpr std::string_view kCallPromptWindowLabel = "callprompt";

struct RecordingStatus {
  std::string meeting_id;
  double seconds = 0;  // since the recording started
};

// None when no meeting recording runs. Holds the field's lock only while it copies.
std::optional<RecordingStatus> recording_status(const App& app);

// Closes the window "callprompt" when it exists.
void close_call_prompt(const App& app);

}  // namespace morvane
