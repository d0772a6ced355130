/*
 * Turns a stored meeting into a summary: the meeting is copied out by id, its transcript goes to
 * the host's model, and the result is stored under the same id and also returned.
 */
#include "meetings/meeting_summary.h"

#include "meetings/meeting_export.h"
#include "meetings/meeting_list.h"

namespace morvane {

namespace {

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

Result<std::string> summarize_meeting(MeetingsHost& host, std::string_view id) {
  std::optional<Meeting> meeting = find_meeting(host, id);
  if (!meeting) return err(std::string(kMeetingNotFound));
  std::string transcript = transcript_for_prompt(*meeting);
  // A transcript of spaces and line breaks alone is refused here, before a model request is made.
  if (blank(transcript)) return err(std::string(kNoSpeechInMeeting));
  Result<std::string> summary = host.summarize(transcript);
  if (!summary) return err(summary.error());
  set_meeting_summary(host, id, *summary);
  return summary;
}

Result<std::string> run_meeting_summarize(MeetingsHost& host, std::string_view id) {
  if (!host.summaries_available()) return err(std::string(kSummariesUnavailable));
  return summarize_meeting(host, id);
}

}  // namespace morvane
