/*
 * Ends the tracks of a recording in a fixed order: the stream goes first so nothing more is sent,
 * then the channel closes so the writer can run dry, then the writer is joined. Only after that
 * join is the track's file read for its length and its failure.
 */
#include "meetings/recording_slot.h"

#include <algorithm>

#include "meetings/track_channel.h"
#include "meetings/wav_track.h"

namespace morvane {

ActiveRecording::ActiveRecording(MeetingRecording info, std::vector<RecordingTrack> tracks)
    : info_(std::move(info)), tracks_(std::move(tracks)) {}

ActiveRecording::~ActiveRecording() {
  finish();
}

void finish_track(RecordingTrack& track) {
  track.stream.reset();  // no callback runs after this
  if (track.channel) track.channel->close();
  if (track.writer.joinable()) track.writer.join();
}

void ActiveRecording::finish() {
  // The flag is null in a moved-from recording, whose destructor still comes through here.
  if (ended_) ended_->store(true);
  // All streams stop before the first join, so a slow writer does not prolong another track's
  // capture.
  for (RecordingTrack& track : tracks_) track.stream.reset();
  for (RecordingTrack& track : tracks_) {
    if (track.channel) track.channel->close();
  }
  for (RecordingTrack& track : tracks_) {
    if (track.writer.joinable()) track.writer.join();
    // A rate of 0 would divide by zero; otherwise 96000 samples at 48000 give 2.0 seconds.
    if (!track.file || track.file->sample_rate() == 0) continue;
    kept_.write_failed = kept_.write_failed || track.file->failed();
    const double seconds = static_cast<double>(track.file->samples_written()) /
                           static_cast<double>(track.file->sample_rate());
    kept_.seconds = std::max(kept_.seconds, seconds);
  }
  tracks_.clear();
}

}  // namespace morvane
