/*
 * Renders a meeting as plain text, Markdown or SRT and saves it where the user chooses. The line
 * formats share one helper that maps each transcript line to a string, and all take the speaker's
 * name from the meeting's two names. Export works on its own copy of the meeting: it renders the
 * contents, asks for a path, then writes the file atomically.
 */
#include "meetings/meeting_export.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

#include "media/subtitles.h"
#include "meetings/meeting_list.h"
#include "text/file_names.h"
#include "util/files.h"
#include "util/i18n.h"
#include "util/join.h"

namespace morvane {

namespace {

// Whole seconds cut towards zero; negative or not-a-number gives 0.
int64_t whole_seconds(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(seconds > 0)) return 0;
  // The cast is undefined for values beyond int64_t, so these are capped first.
  if (seconds >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(seconds);
}

std::string two_digits(int64_t n) {
  return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

std::vector<std::string> each_line(const Meeting& meeting,
                                   const std::function<std::string(const Line&)>& format) {
  std::vector<std::string> out;
  out.reserve(meeting.lines.size());
  for (const Line& line : meeting.lines) out.push_back(format(line));
  return out;
}

}  // namespace

// Any speaker other than "me", including unknown text read from a file, gets the other side's
// name. The reference points into `meeting` and must not outlive it.
const std::string& speaker_name(const Meeting& meeting, const Line& line) {
  return line.speaker == kSpeakerMe ? meeting.me_name : meeting.them_name;
}

std::string line_time(double start) {
  int64_t s = whole_seconds(start);
  // Minutes are not padded and fractions are dropped: 75.9 gives "1:15", and 3725 gives "1:02:05"
  // below.
  if (s < 3600) return std::to_string(s / 60) + ":" + two_digits(s % 60);
  return std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
}

std::string duration_text(double seconds) {
  // Rounds to minutes before choosing the form: 29 s stays in seconds, 30 s becomes 1 minute, and
  // 3570 s rounds up to 60 and reads as 1 hour 0 minutes.
  int64_t minutes = whole_seconds(std::round(seconds / 60));  // std::round: a half away from 0
  if (minutes == 0) return t_format("{} с", {std::to_string(whole_seconds(seconds))});
  if (minutes < 60) return t_format("{} мин", {std::to_string(minutes)});
  return t_format("{} ч {} мин", {std::to_string(minutes / 60), std::to_string(minutes % 60)});
}

std::string meeting_date_text(int64_t unix_seconds) {
  std::time_t when = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  // Uses the computer's time zone; a time that cannot be converted gives empty text. The _r form
  // fills a local buffer instead of one shared between threads.
  if (!localtime_r(&when, &local)) return {};
  char text[64];
  size_t n = std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return std::string(text, n);
}

std::vector<std::string> format_speaker_lines(const Meeting& m) {
  return each_line(m, [&m](const Line& l) { return speaker_name(m, l) + ": " + l.text; });
}

std::vector<std::string> format_timed_lines(const Meeting& m) {
  return each_line(m, [&m](const Line& l) {
    return "[" + line_time(l.start) + "] " + speaker_name(m, l) + ": " + l.text;
  });
}

std::vector<std::string> format_markdown_lines(const Meeting& m) {
  return each_line(m, [&m](const Line& l) {
    return "**" + speaker_name(m, l) + "** [" + line_time(l.start) + "]: " + l.text;
  });
}

std::vector<TranscriptSegment> speaker_segments_for_srt(const Meeting& m) {
  std::vector<TranscriptSegment> out;
  out.reserve(m.lines.size());
  // SRT has no field for a speaker, so the name becomes part of the cue text and counts towards
  // its length and wrapping.
  for (const Line& l : m.lines) out.push_back({speaker_name(m, l) + ": " + l.text, l.start, l.end});
  return out;
}

std::string transcript_for_prompt(const Meeting& meeting) {
  return join(format_speaker_lines(meeting), "\n");
}

std::string export_meeting_text(const Meeting& meeting) {
  return join(format_timed_lines(meeting), "\n\n") + "\n";
}

std::string export_meeting_markdown(const Meeting& m) {
  std::string out = "# " + m.title + "\n\n" + meeting_date_text(m.date) + " · " + m.app + " · " +
                    duration_text(m.duration) + "\n\n";
  // The summary section, heading included, is left out when there is no summary.
  if (m.summary) out += "## " + t("Выжимка") + "\n\n" + *m.summary + "\n\n";
  out += "## " + t("Расшифровка") + "\n\n";
  return out + join(format_markdown_lines(m), "\n\n");
}

std::string meeting_export_contents(const Meeting& meeting, std::string_view kind) {
  if (kind == "md") return export_meeting_markdown(meeting);
  if (kind == "srt") return build_srt(speaker_segments_for_srt(meeting), false);
  // Any kind other than "md" and "srt" falls back to timed plain text.
  return export_meeting_text(meeting);
}

Result<bool> export_meeting(MeetingsHost& host, std::string_view id, std::string_view kind) {
  std::optional<Meeting> meeting = find_meeting(host, id);
  // False means nothing was saved without an error: the meeting is unknown or, below, the user
  // cancelled the dialog.
  if (!meeting) return false;
  // Rendered before the dialog opens, so changes made to the meeting while it is open do not reach
  // the file.
  std::string contents = meeting_export_contents(*meeting, kind);
  SaveDialogOptions options;
  // The title may hold characters that file names forbid; `kind` serves as the extension as given.
  options.default_name = sanitize_file_name(meeting->title) + "." + std::string(kind);
  options.filter = FileFilter{std::string(kind), {std::string(kind)}};
  Result<std::optional<std::filesystem::path>> chosen =
      host.services().platform().dialogs->save(options);
  // The outer result tells whether the dialog worked, the inner optional whether a path was
  // chosen.
  if (!chosen) return err(chosen.error());
  if (!*chosen) return false;
  if (Status written = write_file_atomic(**chosen, contents); !written) {
    return err(t_format("Не удалось сохранить: {}", {written.error()}));
  }
  return true;
}

}  // namespace morvane
