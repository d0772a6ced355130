// The media subsystem's part of the program's shared state: the job list, the id counter, the
// throttle of the "media" event, the file worker's flag, the tools folder and its lock, and the
// threads of the subsystem. Each field has its own lock or is atomic. The job list's lock is
// held only to copy or update jobs, never while decoding, downloading, recognising, writing
// files or emitting; `tools_lock` is taken before the job list's lock, never the other way.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/media_job.h"
#include "util/thread_set.h"
#include "util/clock.h"
#include "util/guarded.h"

namespace morvane {

struct MediaState {
  MediaState() = default;
  // Stops the subsystem's threads: raises every job's cancel flag, wakes the waits and joins.
  ~MediaState();
  MediaState(const MediaState&) = delete;
  MediaState& operator=(const MediaState&) = delete;

  Guarded<std::vector<MediaJob>> jobs;  // in order of creation
  std::atomic<uint64_t> next_job_id{1};
  Guarded<std::optional<SteadyTime>> last_emit;
  std::atomic<bool> file_worker_running{false};
  std::mutex tools_lock;  // held while the downloader tools are looked up and fetched
  Guarded<std::optional<std::filesystem::path>> tools_folder;  // set once at start-up
  // Where the downloader tool is fetched from: its project's releases on this host.
  Guarded<std::string> tool_host{std::string("https://github.com")};
  std::atomic<bool> stopping{false};
  std::atomic<Clock*> wait_clock{nullptr};  // the clock the subsystem's threads wait on
  ThreadSet threads;                        // last: its threads go before the fields above
};

// Raises every job's cancel flag and the stop flag, wakes the waits and joins the threads.
// Idempotent; never call it from a thread of the subsystem.
void stop_media(MediaState& state);

}  // namespace morvane
