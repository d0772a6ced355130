/*
 * Sets the stop flag and the cancel flags before waking the clock's waiters, so a woken thread
 * already finds them raised.
 */
#include "media/media_state.h"

namespace morvane {

MediaState::~MediaState() {
  stop_media(*this);
}

void stop_media(MediaState& state) {
  state.stopping.store(true);
  {
    auto jobs = state.jobs.lock();
    for (MediaJob& job : *jobs) job.cancel->store(true);
  }
  if (Clock* clock = state.wait_clock.load()) clock->wake_all();
  state.threads.close();
}

}  // namespace morvane
