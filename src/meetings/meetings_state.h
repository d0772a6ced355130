// The meetings' part of the program's shared state: the meeting list, the progress of the
// meetings being recognised, the throttle of the "meetings" event, the recording that runs, the
// call application the prompt was last shown for, and the call-detection thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "meetings/meeting.h"
#include "meetings/recording_slot.h"
#include "meetings/watch_thread.h"
#include "util/clock.h"
#include "util/guarded.h"

namespace morvane {

struct MeetingsState {
  // The meetings lock: the list, newest first. It is also held while the file is written, so the
  // file always shows one state of the list.
  Guarded<std::vector<Meeting>> meeting_list;
  // Set when the meetings file on disk did not load; the next save keeps it aside first. Read and
  // changed only while the meetings lock is held.
  bool meetings_file_rejected = false;
  // The progress lock: meeting id -> fraction (0 to 1) of its recognition done. An entry lives
  // from the first progress report of a meeting's processing until that processing ends.
  Guarded<std::map<std::string, double>> meeting_progress;
  // The throttle lock: when "meetings" was last emitted (skipped emissions do not count).
  Guarded<std::optional<SteadyTime>> last_meetings_emit;
  // The recording lock. Holds the slot only to look at it, fill it or take it out.
  Guarded<std::optional<ActiveRecording>> meeting_recording;
  // Held across each start, stop and toggle of a recording, so two of them never interleave.
  std::mutex toggle_lock;
  // Raised when the program ends: no processing starts any more and one waiting for an engine
  // gives up; the meetings left unfinished are processed at the next start.
  std::atomic<bool> stopping{false};
  // Only the call-detection thread reads and writes it.
  Guarded<std::optional<std::string>> prompted_call_app;
  // Last: the thread goes before the fields above.
  WatchThread call_watch;
};

}  // namespace morvane
