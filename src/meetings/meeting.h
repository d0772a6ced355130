// The meeting records kept in AppState: the recorded and imported meetings with their transcript
// lines, and the recording that runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

namespace morvane {

// Meeting statuses. "done" and "failed" are final; the other two are picked up again at start-up.
inline constexpr std::string_view kMeetingRecording = "recording";
inline constexpr std::string_view kMeetingTranscribing = "transcribing";
inline constexpr std::string_view kMeetingDone = "done";
inline constexpr std::string_view kMeetingFailed = "failed";

// Speakers of a line: the microphone track, and the computer's sound or an imported file.
inline constexpr std::string_view kSpeakerMe = "me";
inline constexpr std::string_view kSpeakerThem = "them";

// One line of a transcript. Fields in file order.
struct Line {
  double start = 0;     // seconds from the beginning of the recording
  double end = 0;       // seconds from the beginning of the recording
  std::string speaker;  // "me" or "them"; any text read from the file stays as read
  std::string text;
  bool operator==(const Line&) const = default;
};

// One recorded or imported meeting. Fields in file order.
struct Meeting {
  std::string id;    // Unix milliseconds of its creation as digits; names its folder
  int64_t date = 0;  // Unix seconds of its creation
  std::string title;
  std::string app;      // the application it was recorded from, or the label of an import
  double duration = 0;  // seconds; 0 while not known
  std::string status;   // one of the four statuses above; any text read stays as read
  std::vector<Line> lines;
  std::optional<std::string> summary;
  std::string me_name;
  std::string them_name;
  std::optional<std::string> error;  // why processing failed
  bool operator==(const Meeting&) const = default;
};

struct MeetingRecording {
  std::string meeting_id;
  SteadyTime started_at{};
};

}  // namespace morvane
