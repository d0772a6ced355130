// The running meeting recording as the meetings' state keeps it: the meeting, when it started,
// and its tracks, each a capture stream with the thread that writes its file.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "meetings/meeting.h"
#include "platform/audio_capture.h"

namespace morvane {

class TrackChannel;
class TrackWriter;

// One track: the capture stream (it captures while it exists), the channel its blocks go
// through, and the writer thread that receives them.
struct RecordingTrack {
  std::unique_ptr<CaptureStream> stream;
  std::shared_ptr<TrackChannel> channel;
  std::thread writer;
  std::shared_ptr<TrackWriter> file;  // the writer thread's; read only once it has been joined
};

// What the tracks' files hold once the recording has ended.
struct KeptAudio {
  bool write_failed = false;  // a track's file stopped taking audio (a full disk)
  double seconds = 0;         // the longest track's length
};

// The microphone level of a recording: written by the capture callback, read by the badge.
struct MeetingLevel {
  std::mutex mu;
  float level = 0;
};

class ActiveRecording {
 public:
  ActiveRecording(MeetingRecording info, std::vector<RecordingTrack> tracks);
  // finish()
  ~ActiveRecording();
  ActiveRecording(ActiveRecording&&) = default;
  ActiveRecording& operator=(ActiveRecording&&) = default;

  const MeetingRecording& info() const { return info_; }
  // Raised once the recording has ended; its badge worker stops on it.
  const std::shared_ptr<std::atomic<bool>>& ended() const { return ended_; }
  // Stops every capture in order, lets each writer drain its channel and finish its file, and
  // joins the writers in order. Idempotent.
  void finish();
  // What the files hold; complete after finish().
  const KeptAudio& kept() const { return kept_; }

 private:
  MeetingRecording info_;
  std::vector<RecordingTrack> tracks_;
  KeptAudio kept_;
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

// Stops the track's capture and closes its channel, then waits for its writer.
void finish_track(RecordingTrack& track);

}  // namespace morvane
