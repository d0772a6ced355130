// Short structured summaries of finished meetings, made by a language model from the transcript
// and stored in the meeting.
#pragma once

#include <string>
#include <string_view>

#include "meetings/meetings_host.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kMeetingNotFound = "Встреча не найдена";
inline constexpr std::string_view kNoSpeechInMeeting = "В записи не нашлось речи";
inline constexpr std::string_view kSummariesUnavailable =
    "Для выжимки скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»";

// The summary of the meeting's transcript, stored in the meeting with that id when it is made.
// Blocks for the model requests; the meetings lock is held only to copy the transcript.
Result<std::string> summarize_meeting(MeetingsHost& host, std::string_view id);

// The command: refused at once with the download hint when no language model may make
// summaries.
Result<std::string> run_meeting_summarize(MeetingsHost& host, std::string_view id);

}  // namespace morvane
