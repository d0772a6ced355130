/*
 * Keeps the meeting list in memory, in the meetings file and in the pages in step. Changes go
 * through update_meeting, which edits an entry under the list lock, lets the lock go and calls
 * save_meetings; that writes the file under the same lock and then emits a fresh view. Loading
 * fills the list first and only then restarts unfinished meetings, since each restart goes through
 * update_meeting again. The emission throttle applies only while some meeting has an entry in the
 * progress map.
 */
#include "meetings/meeting_list.h"

#include <algorithm>

#include "meetings/meeting_processing.h"
#include "meetings/meetings.h"
#include "meetings/meetings_events.h"
#include "meetings/meetings_file.h"
#include "meetings/meetings_state.h"
#include "services/events.h"

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

std::filesystem::path meetings_file(MeetingsHost& host) {
  return host.services().data_dir() / kMeetingsFile;
}

Meeting* first_with_id(std::vector<Meeting>& meetings, std::string_view id) {
  auto it =
      std::find_if(meetings.begin(), meetings.end(), [id](const Meeting& m) { return m.id == id; });
  return it == meetings.end() ? nullptr : &*it;
}

// True when this emission may go out now; notes the time when it does.
bool take_emit_slot(MeetingsState& state, SteadyTime now) {
  // Held across both the check and the update, so two threads cannot claim the same slot. With
  // progress present, a call 100 ms after the last emission is refused and one after 300 ms
  // passes; with the progress map empty both pass.
  auto last = state.last_meetings_emit.lock();
  if (*last && now - **last < kMeetingsEmitInterval) {
    // A clock that went backwards counts as no time passed.
    if (!state.meeting_progress.lock()->empty()) return false;
  }
  *last = now;
  return true;
}

}  // namespace

std::filesystem::path meeting_dir(const std::filesystem::path& data_dir, std::string_view id) {
  return data_dir / "Meetings" / std::string(id);
}

void save_meetings(MeetingsHost& host) {
  MeetingsState& state = host.meetings_state();
  {
    auto list = state.meeting_list.lock();
    // A failed write is logged; the list stays in memory and the next save writes it whole.
    (void)write_meetings_file(meetings_file(host), *list, state.meetings_file_rejected,
                              host.services().clock().wall_now());
  }
  emit_meetings(host);
}

void emit_meetings(MeetingsHost& host) {
  // The slot is claimed before the view is built, so a throttled call costs no list lock and no
  // JSON.
  if (!take_emit_slot(host.meetings_state(), host.services().clock().now())) return;
  emit(host.services(), MeetingsChanged{build_meetings_view(host)});
}

Json build_meetings_view(MeetingsHost& host) {
  MeetingsState& state = host.meetings_state();
  auto list = state.meeting_list.lock();
  Json view = Json::object();
  view["meetings"] = meetings_json(*list);
  std::optional<RecordingStatus> recording = recording_status(state, host.services().clock());
  view["recording"] =
      recording ? Json::array({recording->meeting_id, recording->seconds}) : Json(nullptr);
  Json progress = Json::object();
  for (const auto& [id, fraction] : state.meeting_progress.get()) progress[id] = fraction;
  view["progress"] = std::move(progress);
  return view;
}

std::vector<std::string> find_unfinished_meetings(const std::vector<Meeting>& meetings) {
  std::vector<std::string> ids;
  for (const Meeting& m : meetings) {
    if (m.status == kMeetingTranscribing || m.status == kMeetingRecording) ids.push_back(m.id);
  }
  return ids;
}

void load_meetings(const MeetingsHostRef& host) {
  MeetingsFileRead read = read_meetings_file(meetings_file(*host));
  // Collected before the list is moved out of the read result below.
  std::vector<std::string> unfinished = find_unfinished_meetings(read.meetings);
  {
    MeetingsState& state = host->meetings_state();
    auto list = state.meeting_list.lock();
    *list = std::move(read.meetings);
    state.meetings_file_rejected = read.rejected;
  }
  // Runs after the block above has released the list lock, because update_meeting takes it again.
  // A meeting left as "recording" becomes "transcribing" here.
  for (const std::string& id : unfinished) {
    update_meeting(*host, id, [](Meeting& m) { m.status = kMeetingTranscribing; });
    start_meeting_processing(host, id);
  }
}

void update_meeting(MeetingsHost& host, std::string_view id,
                    const std::function<void(Meeting&)>& change) {
  {
    auto list = host.meetings_state().meeting_list.lock();
    // The change runs with the list lock held, so it must not call back into functions that take
    // that lock.
    if (Meeting* m = first_with_id(*list, id)) change(*m);
  }
  save_meetings(host);
}

std::optional<Meeting> find_meeting(MeetingsHost& host, std::string_view id) {
  auto list = host.meetings_state().meeting_list.lock();
  Meeting* m = first_with_id(*list, id);
  return m ? std::optional<Meeting>(*m) : std::nullopt;
}

void remove_meeting_entry(std::vector<Meeting>& meetings, std::string_view id) {
  std::erase_if(meetings, [id](const Meeting& m) { return m.id == id; });
}

void set_meeting_summary(MeetingsHost& host, std::string_view id, const std::string& summary) {
  update_meeting(host, id, [&summary](Meeting& m) { m.summary = summary; });
}

}  // namespace morvane
