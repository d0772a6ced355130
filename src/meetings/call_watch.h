// Call detection: every 3 s the thread asks which programs have a microphone open. When a known
// calling program (a messenger, a meeting client, a browser) appears, it does what the setting
// `meeting_auto` says: nothing ("off"), start a recording ("always") or ask with the call prompt
// (anything else, "ask" by default). Once the program has been gone for more than 8 s the call
// is forgotten: the prompt closes and, with `meeting_auto_stop`, the running recording stops.
//
// Thread: one, owned by the meetings' state (joined when it goes). It alone uses its tracker
// and `prompted_call_app`; the prompt window opens on a short-lived thread and expires on the
// program's timers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meetings/recorder_host.h"
#include "util/clock.h"

namespace morvane {

inline constexpr std::chrono::seconds kCallWatchInterval{3};
inline constexpr std::chrono::seconds kCallGoneLimit{8};
inline constexpr std::chrono::seconds kCallPromptLifetime{25};

// A row of the calling programs' table: a program key starting with `key` is that program.
struct CallApp {
  std::string_view key;
  std::string_view name;  // the display name: the meeting's app and the start of its title
};

const std::vector<CallApp>& call_apps();

// The lower-cased keys of the programs using a microphone now: each one's executable name, or
// its own name when the executable is unknown. Empty when the system cannot be asked.
std::vector<std::string> apps_using_microphone(MicrophoneUsers* users);
// The display name of the first key that is a calling program (the program itself skipped).
std::optional<std::string> detect_call_app(const std::vector<std::string>& keys);

// The call the watch follows and since when it is missing.
struct CallTracker {
  std::optional<std::string> current;
  std::optional<SteadyTime> gone_since;
};

// One pass of the watch: detection and what follows from it.
void call_watch_pass(RecorderHost& host, CallTracker& tracker);

// Opens the call prompt for the program, replacing an open one, and closes it 25 s later.
void show_call_prompt(RecorderHost& host, const std::string& name);

// Starts the watch thread; the first pass comes 3 s later. Only the first call starts one.
void start_call_watch(RecorderHost& host);

}  // namespace morvane
