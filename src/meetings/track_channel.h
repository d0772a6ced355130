// The queue of one recording track: the capture callback sends each block of mono samples with
// the time it arrived, the track's writer thread receives them in order. Unbounded, so the
// capture never waits for the disk.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "util/clock.h"

namespace morvane {

struct TrackChunk {
  std::vector<float> samples;
  SteadyTime arrived{};
};

class TrackChannel {
 public:
  // Ignored once the channel is closed.
  void send(TrackChunk chunk);
  // The next chunk; none once the channel is closed and drained.
  std::optional<TrackChunk> receive();
  // No more chunks come: the receiver drains what is queued and then gets none.
  void close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<TrackChunk> queue_;
  bool closed_ = false;
};

}  // namespace morvane
