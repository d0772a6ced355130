// A meeting's transcript as text: the line formats, the prompt text the AI features use, and the
// Markdown, plain-text and subtitle exports saved through the save dialog. The builders are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "meetings/meeting.h"
#include "meetings/meetings_host.h"
#include "speech/transcript_segment.h"
#include "util/result.h"

namespace morvane {

// me_name for a line of exactly "me", them_name for any other speaker.
const std::string& speaker_name(const Meeting& meeting, const Line& line);
// A line's start as "m:ss" below an hour, "h:mm:ss" from an hour on (whole seconds, cut).
std::string line_time(double start);
// The meeting's length: "{} с" below half a minute, "{} мин", or "{} ч {} мин" (minutes rounded,
// a half away from zero), in the interface language.
std::string duration_text(double seconds);
// A Unix time as local "%d.%m.%Y %H:%M"; empty when it cannot be shown.
std::string meeting_date_text(int64_t unix_seconds);

std::vector<std::string> format_speaker_lines(const Meeting& meeting);  // "{name}: {text}"
std::vector<std::string> format_timed_lines(const Meeting& meeting);    // "[{time}] {name}: {text}"
std::vector<std::string> format_markdown_lines(
    const Meeting& meeting);  // "**{name}** [{time}]: {text}"
// One segment per line, with the text "{name}: {text}" and the line's own times.
std::vector<TranscriptSegment> speaker_segments_for_srt(const Meeting& meeting);

// The speaker lines joined with "\n"; empty for a meeting without lines.
std::string transcript_for_prompt(const Meeting& meeting);
// The timed lines joined with "\n\n", then "\n".
std::string export_meeting_text(const Meeting& meeting);
// Title, date, application and duration, the summary when there is one, then the transcript.
std::string export_meeting_markdown(const Meeting& meeting);

// The contents of an export: "md", "srt", and plain text for every other kind.
std::string meeting_export_contents(const Meeting& meeting, std::string_view kind);
// Saves the meeting through the save dialog: true when a file was written, false when no meeting
// has the id or the dialog was cancelled, an error when writing failed.
Result<bool> export_meeting(MeetingsHost& host, std::string_view id, std::string_view kind);

}  // namespace morvane
