// The shell's side of meeting recording, call detection and the meeting toggle, and the entry
// points that start-up, the quit, the tray and the hot keys call with the application handle.
#pragma once

#include "app/app_state.h"
#include "meetings/meetings_host.h"
#include "meetings/recorder_host.h"

namespace morvane {

// Looks the App's state up when it is called. Holds the App weakly: once the App is going,
// nothing new is spawned or scheduled.
class ProgramRecorderHost final : public RecorderHost {
 public:
  // `records` keeps the meeting list and the meetings file.
  ProgramRecorderHost(App& app, MeetingsHostRef records)
      : RecorderHost(app.program_services()),
        app_(app),
        weak_(app.weak_from_this()),
        records_(std::move(records)) {}

  MeetingsState& meetings_state() override;
  std::filesystem::path meeting_dir(std::string_view id) override;
  void insert_meeting(Meeting meeting) override;
  void update_meeting(std::string_view id, const std::function<void(Meeting&)>& change) override;
  void save_meetings() override;
  void process_meeting(std::string id) override;

 private:
  App& app_;
  std::weak_ptr<App> weak_;
  MeetingsHostRef records_;
};

RecorderHostRef make_recorder_host(App& app);

// Starts the call-detection thread (once).
void start_call_watch(const AppHandle& app);
// Ends a running meeting recording and leaves the meeting for transcription.
void stop_meeting(const AppHandle& app);
// Body of a thread: starts a meeting recording when none runs, stops the running one otherwise.
void toggle_meeting_worker(const AppHandle& app);

}  // namespace morvane
