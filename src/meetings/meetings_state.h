// The meetings' part of the program's shared state: the recording that runs, if any, the call
// application the prompt was last shown for, and the call-detection thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "meetings/meeting.h"
#include "meetings/recording_slot.h"
#include "meetings/watch_thread.h"
#include "util/guarded.h"

namespace morvane {

struct MeetingsState {
  // The recording lock. Holds the slot only to look at it, fill it or take it out.
  Guarded<std::optional<ActiveRecording>> meeting_recording;
  // Held across each start, stop and toggle of a recording, so two of them never interleave.
  std::mutex toggle_lock;
  // Only the call-detection thread reads and writes it.
  Guarded<std::optional<std::string>> prompted_call_app;
  // Last: the thread goes before the fields above.
  WatchThread call_watch;
};

}  // namespace morvane
