// The operations on the job list: creating jobs, moving them through their stages, failing and
// cancelling them, the throttled "media" event and a finished job's output. An id that no job
// has is no error: changes do nothing (but still emit) and questions answer "cancelled" or
// nothing. A job in a final stage never changes its stage, progress, error or result again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "media/media_job.h"

namespace morvane {

// A new job (not yet in the list): the next id, stage "queued", a lowered cancel flag.
MediaJob new_media_job(MediaState& state, std::string_view kind, std::string source,
                       std::string language, bool save_next);

// Sets stage and progress of a job that is not final, then emits; only a progress update may be
// dropped by the event's throttle.
void set_job_stage(MediaHost& host, uint64_t id, JobStage stage,
                   std::optional<double> progress = std::nullopt);
void fail_job(MediaHost& host, uint64_t id, std::string error);
// Raises the job's cancel flag (also when it is final); a job not final becomes "cancelled".
void cancel_job(MediaHost& host, uint64_t id);
bool is_job_cancelled(MediaHost& host, uint64_t id);  // true when no job has the id

struct JobInputs {
  std::string source;
  std::string language;
  bool save_next = false;
  CancelFlag cancel;
};
std::optional<JobInputs> job_inputs(MediaHost& host, uint64_t id);

// Sets the title of a job that is still in the list; sends no event of its own.
void set_job_title(MediaHost& host, uint64_t id, std::string title);

// Sends "media" with the whole list. Unforced calls within 250 ms of the last emission (or when
// the clock reads earlier) are dropped for good.
void emit_media_jobs(MediaHost& host, bool forced);
std::vector<MediaJobInfo> media_jobs_snapshot(MediaState& state);

void clear_finished_jobs(MediaHost& host);
void remove_job(MediaHost& host, uint64_t id);
void cancel_all_jobs(MediaHost& host);

// A job's output: "srt" and "srt_short" as subtitles, any other kind as paragraphs (or the
// result text when the job has no segments); nothing when there is no job or no text.
std::optional<std::string> render_job_output(MediaState& state, uint64_t id, std::string_view kind);

// Long-audio recognition's progress for one chunk of a job's audio: `base` is where the chunk
// starts and `span` its share, both as fractions of the whole audio.
struct MediaProgress {
  MediaHost* host = nullptr;
  uint64_t job_id = 0;
  CancelFlag cancel;
  double base = 0;
  double span = 1;

  // Waits while a dictation runs, then shows "transcribing" at base + span × percent / 100,
  // at most 0.99.
  void operator()(int percent) const;
  // The same for a fraction of the whole audio already worked out.
  void report(double fraction) const;
};

}  // namespace morvane
