/*
 * Polls the programs using the microphone and turns their coming and going into meeting actions.
 * Each pass reduces the list to one display name and compares it with the tracker: a new name may
 * start a recording or open the prompt, and a name missing long enough is forgotten. The tracker
 * lives on the watch thread's stack and is passed down by reference, so it needs no lock. Prompt
 * windows and timers hold a shared reference to the host, which keeps it alive until they have
 * run.
 */
#include "meetings/call_watch.h"

#include "meetings/corner_window.h"
#include "meetings/meeting_recorder.h"
#include "meetings/meetings.h"
#include "meetings/meetings_state.h"
#include "util/ascii.h"
#include "web/window_placement.h"

namespace morvane {

namespace {

// The program's own executable, which records while the user dictates.
constexpr std::string_view kOwnExecutable = "morvane";
constexpr std::string_view kOwnWindowsExecutable = "morvane.exe";

// The bare name must match exactly, while the Windows name may end a longer key such as a full
// path.
bool own_program(std::string_view key, std::string_view base) {
  return base == kOwnExecutable || key.ends_with(kOwnWindowsExecutable);
}

// The part after the last "#" (a full path written with "#" for its separators), or the key.
std::string_view base_name(std::string_view key) {
  // "c:#apps#zoom.exe" gives "zoom.exe"; a trailing "#" would give an empty name.
  const size_t hash = key.rfind('#');
  return hash == std::string_view::npos ? key : key.substr(hash + 1);
}

void forget_call(RecorderHost& host, CallTracker& tracker, const Settings& settings) {
  // Cleared so that the same program can prompt again at its next call.
  host.meetings_state().prompted_call_app.set(std::nullopt);
  close_call_prompt(*host.services().platform().windows);
  tracker.gone_since.reset();
  // Looks only at whether a recording runs, so one started by hand is stopped too.
  if (settings.meeting_auto_stop &&
      recording_status(host.meetings_state(), host.services().clock())) {
    stop_meeting(host);
  }
  tracker.current.reset();
}

void call_appeared(RecorderHost& host, const std::string& name, const Settings& settings) {
  if (settings.meeting_auto == "off") return;
  // With a recording already running there is nothing to start or ask.
  if (recording_status(host.meetings_state(), host.services().clock())) return;
  if (settings.meeting_auto == "always") {
    (void)start_meeting(host, name);  // a failure waits for the next appearance
    return;
  }
  {
    // The lock's scope ends before the prompt opens, so it is not held during window work.
    auto prompted = host.meetings_state().prompted_call_app.lock();
    if (*prompted == name) return;
    *prompted = name;
  }
  show_call_prompt(host, name);
}

void watch_for_calls(const RecorderHostRef& host, const std::atomic<bool>& stop) {
  CallTracker tracker;
  Clock& clock = host->services().clock();
  // Waiting comes before the first pass, and the stop flag is the wait's condition, so stopping
  // need not sit out the interval.
  while (!clock.wait_for(kCallWatchInterval, [&stop] { return stop.load(); })) {
    call_watch_pass(*host, tracker);
  }
}

}  // namespace

// Rows are matched as prefixes in order and the first hit wins. Keys must be lower case, because
// the program keys compared with them are lowered first.
const std::vector<CallApp>& call_apps() {
  static const std::vector<CallApp> kApps = {
      {"zoom.exe", "Zoom"},
      {"ms-teams.exe", "Teams"},
      {"teams.exe", "Teams"},
      {"msteams_", "Teams"},
      {"telegram.exe", "Telegram"},
      {"telegrammessengerllp", "Telegram"},
      {"whatsapp.exe", "WhatsApp"},
      {"whatsappdesktop", "WhatsApp"},
      {"discord.exe", "Discord"},
      {"slack.exe", "Slack"},
      {"skype.exe", "Skype"},
      {"microsoft.skypeapp", "Skype"},
      {"webex", "Webex"},
      {"ciscocollabhost.exe", "Webex"},
      {"chrome.exe", "Chrome"},
      {"msedge.exe", "Edge"},
      {"firefox.exe", "Firefox"},
      {"browser.exe", "Яндекс Браузер"},
      {"opera.exe", "Opera"},
      // The executables of the same programs on Linux.
      {"zoom", "Zoom"},
      {"teams", "Teams"},
      {"telegram", "Telegram"},
      {"whatsapp", "WhatsApp"},
      {"discord", "Discord"},
      {"slack", "Slack"},
      {"skypeforlinux", "Skype"},
      {"ciscocollabhost", "Webex"},
      {"chrome", "Chrome"},
      {"chromium", "Chromium"},
      {"msedge", "Edge"},
      {"firefox", "Firefox"},
      {"yandex_browser", "Яндекс Браузер"},
      {"yandex-browser", "Яндекс Браузер"},
      {"opera", "Opera"},
  };
  return kApps;
}

std::vector<std::string> apps_using_microphone(MicrophoneUsers* users) {
  std::vector<std::string> keys;
  if (!users) return keys;
  Result<std::vector<MicrophoneUser>> listed = users->list();
  // A failed query looks like no users at all; the gone limit in call_watch_pass keeps one such
  // failure from ending a call.
  if (!listed) return keys;
  for (const MicrophoneUser& user : *listed) {
    const std::string& key = user.binary.empty() ? user.name : user.binary;
    if (!key.empty()) keys.push_back(lower_ascii(key));
  }
  return keys;
}

std::optional<std::string> detect_call_app(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const std::string_view base = base_name(key);
    // Skipped before the table is searched, so the program's own use of the microphone never
    // counts as a call.
    if (own_program(key, base)) continue;
    for (const CallApp& app : call_apps()) {
      // The base name serves paths; the whole key serves names that are not paths, such as
      // packaged applications.
      if (base.starts_with(app.key) || std::string_view(key).starts_with(app.key)) {
        return std::string(app.name);
      }
    }
  }
  return std::nullopt;
}

void call_watch_pass(RecorderHost& host, CallTracker& tracker) {
  // Read afresh on each pass, so a changed setting applies from the next one.
  const Settings settings = host.services().settings();
  std::optional<std::string> detected =
      detect_call_app(apps_using_microphone(host.services().platform().microphone_users));
  if (detected) {
    tracker.gone_since.reset();
    // One call is followed at a time: while it is tracked, another program's appearance does
    // nothing, and any detected program keeps it alive.
    if (tracker.current) return;
    // Set even when the setting is "off", so turning detection on during a call does not react
    // until the next one.
    tracker.current = *detected;
    call_appeared(host, *detected, settings);
    return;
  }
  if (!tracker.current) return;
  const SteadyTime now = host.services().clock().now();
  // The count starts at the first pass that misses the program. With passes 3 s apart, misses at
  // 0, 3 and 6 s are tolerated and the one at 9 s exceeds the limit of 8.
  if (!tracker.gone_since) tracker.gone_since = now;
  if (now - *tracker.gone_since > kCallGoneLimit) forget_call(host, tracker, settings);
}

void show_call_prompt(RecorderHost& host, const std::string& name) {
  // Closed first because create_corner_window would only show an existing window again, still with
  // the old program's page.
  close_call_prompt(*host.services().platform().windows);
  spawn_corner_window(host, call_prompt_window_definition(name));
  host.services().after(kCallPromptLifetime, [keep = host.shared_from_this()] {
    close_call_prompt(*keep->services().platform().windows);
  });
}

void start_call_watch(RecorderHost& host) {
  // The thread's closure holds the host by shared reference, so the host cannot go while the loop
  // uses it.
  host.meetings_state().call_watch.start(
      host.services().clock(), [keep = host.shared_from_this()](const std::atomic<bool>& stop) {
        watch_for_calls(keep, stop);
      });
}

}  // namespace morvane
