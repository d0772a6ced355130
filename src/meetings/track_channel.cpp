/*
 * One mutex guards both the queue and the closed flag, so a chunk is either queued before the
 * close and still delivered, or dropped.
 */
#include "meetings/track_channel.h"

namespace morvane {

void TrackChannel::send(TrackChunk chunk) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(std::move(chunk));
  }
  cv_.notify_one();
}

std::optional<TrackChunk> TrackChannel::receive() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !queue_.empty() || closed_; });
  // Waking with an empty queue can only mean the channel was closed.
  if (queue_.empty()) return std::nullopt;
  TrackChunk chunk = std::move(queue_.front());
  queue_.pop_front();
  return chunk;
}

void TrackChannel::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

}  // namespace morvane
