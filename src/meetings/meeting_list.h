// The meeting list in the state record: saving it to the meetings file, the "meetings" event and
// its view, loading at start-up, and the small list operations the other meeting code uses.
// Every change to a meeting takes the meetings lock, changes the first meeting with the id,
// releases the lock and then calls save_meetings. No function here may be called with the
// meetings lock held.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "meetings/meeting.h"
#include "meetings/meetings_host.h"

namespace morvane {

// Throttle of the "meetings" event while a meeting is being recognised.
inline constexpr auto kMeetingsEmitInterval = std::chrono::milliseconds(250);

// data folder / "Meetings" / id. Composes the path only.
std::filesystem::path meeting_dir(const std::filesystem::path& data_dir, std::string_view id);

// Writes the list to the meetings file (under the meetings lock), then emit_meetings.
void save_meetings(MeetingsHost& host);
// Emits "meetings" to every window, unless one went out less than 250 ms ago while a meeting is
// being recognised; a skipped emission is not made up later.
void emit_meetings(MeetingsHost& host);
// {"meetings": [...], "recording": null or [id, seconds], "progress": {id: fraction}}.
nlohmann::ordered_json build_meetings_view(MeetingsHost& host);

// Fills the list from the meetings file and restarts the meetings a previous run left
// unfinished: each becomes "transcribing", is saved and is processed on a thread of its own.
void load_meetings(const MeetingsHostRef& host);
// Ids of the meetings whose status is "transcribing" or "recording", in list order.
std::vector<std::string> find_unfinished_meetings(const std::vector<Meeting>& meetings);

// Changes the first meeting with the id (under the meetings lock), then saves, whether or not a
// meeting had the id.
void update_meeting(MeetingsHost& host, std::string_view id,
                    const std::function<void(Meeting&)>& change);
// A copy of the first meeting with the id, if any.
std::optional<Meeting> find_meeting(MeetingsHost& host, std::string_view id);
// Removes every meeting with exactly this id, keeping the order of the others. The caller holds
// the meetings lock.
void remove_meeting_entry(std::vector<Meeting>& meetings, std::string_view id);
// Stores the summary in the first meeting with the id and saves (also when none has it).
void set_meeting_summary(MeetingsHost& host, std::string_view id, const std::string& summary);

}  // namespace morvane
