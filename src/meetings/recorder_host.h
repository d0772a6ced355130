// What meeting recording, call detection and the meeting toggle need of the running program
// beyond the shared services: the meetings' state record and the meeting records. The shell
// implements it (src/app/recorder_host.*); tests give a scripted one. Every member may be called
// from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "meetings/meeting.h"
#include "services/program_services.h"
#include "store/settings.h"
#include "util/clock.h"

namespace morvane {

struct MeetingsState;

class RecorderHost : public std::enable_shared_from_this<RecorderHost> {
 public:
  explicit RecorderHost(ProgramServices& services) : services_(services) {}
  virtual ~RecorderHost() = default;

  // The data folder, the clock, the settings, the pages and the notices.
  ProgramServices& services() const { return services_; }

  virtual MeetingsState& meetings_state() = 0;

  // The meeting records.
  // The folder of a meeting's files; composes the path only.
  virtual std::filesystem::path meeting_dir(std::string_view id) = 0;
  // Puts a new meeting at the front of the list (under the list's lock, no save).
  virtual void insert_meeting(Meeting meeting) = 0;
  // Changes the first meeting with this id, if any (under the list's lock), then saves, whether
  // or not a meeting had the id.
  virtual void update_meeting(std::string_view id, const std::function<void(Meeting&)>& change) = 0;
  // Writes the meetings file and tells the pages.
  virtual void save_meetings() = 0;
  // Starts transcribing the meeting on a thread of its own.
  virtual void process_meeting(std::string id) = 0;

 private:
  ProgramServices& services_;
};

using RecorderHostRef = std::shared_ptr<RecorderHost>;

}  // namespace morvane
