/*
 * Connects meeting recording to the running App: calls for meeting data are answered from AppState
 * or forwarded to the meetings host in records_. The entry points at the end each build a fresh
 * host from the application handle and pass it to the overload of the same name that takes a host.
 */
#include "app/recorder_host.h"

#include "app/indicator.h"
#include "app/meetings_host.h"
#include "meetings/call_watch.h"
#include "meetings/meeting_list.h"
#include "meetings/meeting_processing.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meeting_toggle.h"

namespace morvane {

MeetingsState& ProgramRecorderHost::meetings_state() {
  return app_.state().meetings;
}

std::filesystem::path ProgramRecorderHost::meeting_dir(std::string_view id) {
  return morvane::meeting_dir(app_.state().data_dir, id);
}

// New meetings go to the front of the list in memory; writing the meetings file is left to
// save_meetings.
void ProgramRecorderHost::insert_meeting(Meeting meeting) {
  auto list = app_.state().meetings.meeting_list.lock();
  list->insert(list->begin(), std::move(meeting));
}

void ProgramRecorderHost::update_meeting(std::string_view id,
                                         const std::function<void(Meeting&)>& change) {
  morvane::update_meeting(*records_, id, change);
}

void ProgramRecorderHost::save_meetings() {
  morvane::save_meetings(*records_);
}

void ProgramRecorderHost::process_meeting(std::string id) {
  start_meeting_processing(records_, id);
}

RecorderHostRef make_recorder_host(App& app) {
  return std::make_shared<ProgramRecorderHost>(app, make_meetings_host(app));
}

void start_call_watch(const AppHandle& app) {
  start_call_watch(*make_recorder_host(*app));
}

void stop_meeting(const AppHandle& app) {
  stop_meeting(*make_recorder_host(*app));
}

void toggle_meeting_worker(const AppHandle& app) {
  toggle_meeting_worker(*make_recorder_host(*app));
}

}  // namespace morvane
