// The meetings file "meetings.json" in the data folder: one compact JSON array of the meetings,
// newest first. Reading is strict: a missing field, a field written twice or a value of the wrong
// type makes the whole file unreadable; fields that are not the record's are skipped. The file
// is replaced whole, and one that did not load is kept aside before the first save replaces it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "meetings/meeting.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kMeetingsFile = "meetings.json";

// The records as the file and the "meetings" event carry them: fields in record order, `summary`
// and `error` always present (null when none), `date` an integer.
nlohmann::ordered_json meeting_json(const Meeting& meeting);
nlohmann::ordered_json meetings_json(const std::vector<Meeting>& meetings);
// The file's text: the compact form of meetings_json.
std::string meetings_file_text(const std::vector<Meeting>& meetings);

// The list from a parsed file, or why it cannot be read.
Result<std::vector<Meeting>> decode_meetings(const nlohmann::ordered_json& value);
// The list from a file's text (strict JSON, no key twice in any object).
Result<std::vector<Meeting>> parse_meetings_text(std::string_view text);

// What loading the file gave: the list, and whether a file was there that did not load.
struct MeetingsFileRead {
  std::vector<Meeting> meetings;
  bool rejected = false;
};
MeetingsFileRead read_meetings_file(const std::filesystem::path& path);

// Replaces the file whole. When `rejected` is set, the file on disk did not load: it is first
// copied to "meetings.json.bad-<local time>" (`now` names it) and `rejected` is cleared; when it
// cannot be kept aside nothing is written and `rejected` stays set. A failure is logged and
// answered with its text for the user.
Status write_meetings_file(const std::filesystem::path& path, const std::vector<Meeting>& meetings,
                           bool& rejected, WallTime now);

}  // namespace morvane
