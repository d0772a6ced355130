// Processing turns a stopped recording or an imported file into the meeting's transcript: wait
// for a recognition engine, recognise the one or two tracks under the long-job lock while
// reporting progress, build the speaker lines, store "done" or "failed", and make the automatic
// summary when the user wants it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "meetings/meetings_host.h"
#include "speech/transcript_segment.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kMicTrackFile = "mic.wav";
inline constexpr std::string_view kSystemTrackFile = "system.wav";
inline constexpr std::string_view kImportPathFile = "import.path";
// A track file is recognised only when it is longer than this (bytes).
inline constexpr uintmax_t kUsableTrackBytes = 64000;
inline constexpr std::string_view kNoSpeechModelError = "Модель распознавания не скачана";

// Which part of the meeting's overall progress (0 to 1) one track covers.
struct TrackShare {
  double offset = 0;
  double scale = 1;
};

// Processes the meeting on a thread of its own (joined by the program at quit).
void start_meeting_processing(const MeetingsHostRef& host, const std::string& id);
// The whole processing of one meeting; blocks for the recognition and the automatic summary.
void process_meeting(MeetingsHost& host, const std::string& id);
// One track recognised, with the personal dictionary applied to every segment; the error is the
// meeting's error text.
Result<std::vector<TranscriptSegment>> transcribe_meeting(MeetingsHost& host, const std::string& id,
                                                          const std::filesystem::path& path,
                                                          std::string_view language,
                                                          TrackShare share);

}  // namespace morvane
