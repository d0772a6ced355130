/*
 * Converts the meeting list to and from JSON and protects an unreadable file from being
 * overwritten. Reading passes each object through decode_members, which finds a key's position in
 * a name table and hands it to a switch that fills the field. The first error climbs out through
 * every level, so one bad line rejects the whole list. The caller has to carry the rejected flag
 * from read_meetings_file to write_meetings_file, which uses it to keep the old file before
 * replacing it.
 */
#include "meetings/meetings_file.h"

#include <array>

#include "store/data_store.h"
#include "store/json_decode.h"
#include "util/json_read.h"
#include "util/json_text.h"

namespace morvane {

namespace {

// No key twice in any object of the file: a meeting's lines are records too.
constexpr JsonReadOptions kMeetingsReading{.reject_duplicate_keys = true, .duplicate_key_depth = 0};

Json line_json(const Line& line) {
  Json out = Json::object();
  out["start"] = line.start;
  out["end"] = line.end;
  out["speaker"] = line.speaker;
  out["text"] = line.text;
  return out;
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Moves a decoded value into its field, or passes the error on and leaves the field untouched.
// This lets each case of the switches below be a single return.
template <class T>
Status take(Result<T> decoded, T& into) {
  if (!decoded) return err(decoded.error());
  into = std::move(decoded).value();
  return {};
}

// Reads the named members of an object into their fields: each field once, members that are not
// fields skipped. `decode_field(index, value)` stores one member; returns which fields were seen.
template <size_t N, class DecodeField>
Result<std::array<bool, N>> decode_members(const Json& v,
                                           const std::array<std::string_view, N>& names,
                                           std::string_view record, DecodeField decode_field) {
  if (!v.is_object()) return err(invalid_type(v, "struct " + std::string(record)));
  std::array<bool, N> seen{};
  // Members are visited in the order they were written, so the error returned is that of the first
  // bad one in the object.
  for (const auto& [key, value] : members_in_order(v, KeyOrder::as_written)) {
    size_t i = 0;
    while (i < N && names[i] != key) ++i;
    // No name matched. This comes before the duplicate check, so an unknown key written twice
    // passes here and is left to the reading options to refuse.
    if (i == N) continue;
    // With "start" given twice, the second one finds seen[0] already set and fails instead of
    // overwriting the first value.
    if (seen[i]) return err(duplicate_field(key));
    seen[i] = true;
    if (Status st = decode_field(i, *value); !st) return err(st.error());
  }
  return seen;
}

// The positions are tied to the switch in decode_line: "speaker" at 2 is case 2 there. A name
// added here needs its own case, or its value would land in the default one.
constexpr std::array<std::string_view, 4> kLineFields = {"start", "end", "speaker", "text"};

Result<Line> decode_line(const Json& v, KeyOrder) {
  Line line;
  auto seen = decode_members(v, kLineFields, "Line", [&line](size_t i, const Json& value) {
    switch (i) {
      case 0:
        return take(decode_f64(value), line.start);
      case 1:
        return take(decode_f64(value), line.end);
      case 2:
        return take(decode_string(value), line.speaker);
      default:
        return take(decode_string(value), line.text);
    }
  });
  if (!seen) return err(seen.error());
  // Runs after the whole object has been read, so a value of the wrong type is reported ahead of a
  // missing field. Of several missing fields, the first in table order is named.
  for (size_t i = 0; i < kLineFields.size(); ++i) {
    if (!(*seen)[i]) return err(missing_field(kLineFields[i]));
  }
  return line;
}

constexpr std::array<std::string_view, 11> kMeetingFields = {
    "id",    "date",    "title",   "app",       "duration", "status",
    "lines", "summary", "me_name", "them_name", "error"};
// Positions in kMeetingFields of the two fields a file may leave out. They must be changed
// together with the table and the switch below, or the wrong fields become optional.
constexpr size_t kSummaryField = 7, kErrorField = 10;

Status decode_meeting_field(Meeting& m, size_t i, const Json& value) {
  switch (i) {
    case 0:
      return take(decode_string(value), m.id);
    case 1:
      return take(decode_i64(value), m.date);
    case 2:
      return take(decode_string(value), m.title);
    case 3:
      return take(decode_string(value), m.app);
    case 4:
      return take(decode_f64(value), m.duration);
    case 5:
      return take(decode_string(value), m.status);
    case 6:
      return take(decode_list<Line>(value, KeyOrder::as_written, decode_line), m.lines);
    case 7:
      return take(decode_optional_string(value), m.summary);
    case 8:
      return take(decode_string(value), m.me_name);
    case 9:
      return take(decode_string(value), m.them_name);
    // Takes position 10, "error", the only one left, since decode_members passes no index beyond
    // the table.
    default:
      return take(decode_optional_string(value), m.error);
  }
}

Result<Meeting> decode_meeting(const Json& v, KeyOrder) {
  Meeting meeting;
  auto seen = decode_members(v, kMeetingFields, "Meeting", [&meeting](size_t i, const Json& value) {
    return decode_meeting_field(meeting, i, value);
  });
  if (!seen) return err(seen.error());
  for (size_t i = 0; i < kMeetingFields.size(); ++i) {
    // A meeting without "summary" or "error" still loads, with that field as the record
    // initialises it; the other nine are required.
    if (!(*seen)[i] && i != kSummaryField && i != kErrorField) {
      return err(missing_field(kMeetingFields[i]));
    }
  }
  return meeting;
}

}  // namespace

Json meeting_json(const Meeting& m) {
  Json lines = Json::array();
  for (const Line& line : m.lines) lines.push_back(line_json(line));
  Json out = Json::object();
  out["id"] = m.id;
  out["date"] = m.date;
  out["title"] = m.title;
  out["app"] = m.app;
  out["duration"] = m.duration;
  out["status"] = m.status;
  out["lines"] = std::move(lines);
  out["summary"] = optional_text(m.summary);
  out["me_name"] = m.me_name;
  out["them_name"] = m.them_name;
  out["error"] = optional_text(m.error);
  return out;
}

Json meetings_json(const std::vector<Meeting>& meetings) {
  Json out = Json::array();
  for (const Meeting& m : meetings) out.push_back(meeting_json(m));
  return out;
}

std::string meetings_file_text(const std::vector<Meeting>& meetings) {
  return to_json_text(meetings_json(meetings), JsonStyle::compact);
}

Result<std::vector<Meeting>> decode_meetings(const Json& value) {
  return decode_list<Meeting>(value, KeyOrder::as_written, decode_meeting);
}

Result<std::vector<Meeting>> parse_meetings_text(std::string_view text) {
  Result<Json> parsed = parse_json(text, kMeetingsReading);
  if (!parsed) return err(parsed.error());
  return decode_meetings(*parsed);
}

MeetingsFileRead read_meetings_file(const std::filesystem::path& path) {
  MeetingsFileRead out;
  std::optional<Json> value = read_data_file(path, out.rejected, kMeetingsReading);
  // The flag was handed to read_data_file, so it goes back to the caller as that call left it.
  if (!value) return out;
  Result<std::vector<Meeting>> list = decode_meetings(*value);
  if (!list) {
    // Well-formed JSON that is not a valid meeting list is rejected as well, and the list stays
    // empty rather than partly filled.
    out.rejected = true;
    return out;
  }
  out.meetings = std::move(list).value();
  return out;
}

Status write_meetings_file(const std::filesystem::path& path, const std::vector<Meeting>& meetings,
                           bool& rejected, WallTime now) {
  if (rejected) {
    if (!keep_aside(path, aside_path_for(path, now))) {
      return not_kept_aside(path);
    }
    // Cleared as soon as the copy exists, not after the write: if replace_file then fails, the
    // next save need not set the same content aside again.
    rejected = false;
  }
  return replace_file(path, meetings_file_text(meetings));
}

}  // namespace morvane
