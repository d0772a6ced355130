// Meeting recording: two tracks at once, the microphone ("mic.wav", the user) and the loopback of
// what the computer plays ("system.wav", the other side), each written by its own thread as it
// arrives; the badge window with the elapsed time while it runs; on stop the meeting goes to
// transcription.
//
// Threads: the audio layer's capture threads run the data callbacks (convert, down-mix, level,
// hand over; no file work); one writer thread per track, owned by the recording and joined when
// it stops; the badge worker and the corner-window opener on the program's threads.
// Locks: the toggle lock (held across each start and stop), the recording lock (only to look at
// or change the slot), the meetings list's lock (through the host) and the level lock; never
// two of the last three at once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "meetings/recorder_host.h"
#include "meetings/recording_slot.h"
#include "platform/audio_capture.h"
#include "util/clock.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kBadgeWindowLabel = "badge";
inline constexpr std::string_view kBadgeEvent = "badge";
inline constexpr std::string_view kNoTracksError =
    "Не удалось начать запись: нет ни микрофона, ни звука компьютера";
inline constexpr std::string_view kNoSoundError = "Устройство не отдаёт звук";
inline constexpr std::string_view kTrackWriteFailedNotice =
    "Запись встречи остановлена: не удалось записать звук на диск (нет места?). Сохранено {}";
inline constexpr std::chrono::milliseconds kBadgeInterval{250};

// The meeting id of a moment: Unix milliseconds as decimal digits.
std::string meeting_id_at(WallTime now);
// "<app> · dd.mm HH:MM" in local time.
std::string meeting_title(std::string_view app, WallTime now);

struct TrackTarget {
  std::filesystem::path path;
  SteadyTime started{};
  std::shared_ptr<MeetingLevel> level;  // the microphone's; none for the system track
  bool system = false;                  // fill the silence the loopback does not deliver
  // Called once, on the writer thread, when the track's file stops taking audio (a full disk).
  std::function<void()> on_write_failed;
};

// Opens one track on the device: its file (header for no samples), the writer thread and the
// started capture stream.
Result<RecordingTrack> start_meeting_capture(AudioCapture& audio, Clock& clock,
                                             const CaptureDevice& device,
                                             const TrackTarget& target);

// Starts a recording named after the application: the meeting "recording" at the front of the
// list, the badge, the start sound. Succeeds without doing anything while one runs. The error
// is a Russian text for the caller to show.
Status start_meeting(RecorderHost& host, std::string_view app_name);
// Stops the running recording, waits for its files, marks the meeting "transcribing" and starts
// its processing. Nothing when none runs. When a track's file stopped taking audio, the meeting
// keeps the length its files hold and the user is told.
void stop_meeting(RecorderHost& host);

// The same two for a caller that already holds the meetings' toggle lock.
Status start_meeting_locked(RecorderHost& host, std::string_view app_name);
void stop_meeting_locked(RecorderHost& host);

}  // namespace morvane
