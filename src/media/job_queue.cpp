/*
 * Guards the shared job list: each change looks its job up by id under the list's lock, applies
 * itself, releases the lock and then announces the new state. The announcement copies the list
 * under the same lock, so it must come after the release. Workers don't keep pointers into the
 * list; they take copies of a job's inputs and share its cancel flag, which goes on working after
 * the job is removed. Recognition reports its progress through the same path, and those events are
 * thinned out.
 */
#include "media/job_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/media_events.h"
#include "media/media_state.h"
#include "media/subtitles.h"
#include "services/events.h"
#include "util/unicode.h"

namespace morvane {

namespace {

constexpr auto kEmitInterval = std::chrono::milliseconds(250);
// Progress stops short of 1 because a job is complete only when its stage says so.
constexpr double kMaxTranscribing = 0.99;

// The pointer is good only while the caller holds the lock and the list isn't resized.
MediaJob* find_job(std::vector<MediaJob>& jobs, uint64_t id) {
  for (MediaJob& job : jobs) {
    if (job.info.id == id) return &job;
  }
  return nullptr;
}

// Applies `change` to the job when it is in the list and not final.
template <class F>
void change_open_job(MediaHost& host, uint64_t id, F change) {
  // The lock is held while `change` runs, so `change` must not call anything that takes it again.
  auto jobs = host.media_state().jobs.lock();
  MediaJob* job = find_job(*jobs, id);
  if (job && !is_final(job->info.stage)) change(*job);
}

}  // namespace

MediaJob new_media_job(MediaState& state, std::string_view kind, std::string source,
                       std::string language, bool save_next) {
  MediaJob job;
  // The atomic counter gives each job its own id even when several threads add jobs at once.
  job.info.id = state.next_job_id.fetch_add(1);
  job.info.kind = kind;
  job.info.source = std::move(source);
  job.language = std::move(language);
  // Shared and not owned by the job alone, so a running worker can still read the flag after the
  // job has left the list.
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  job.save_next = save_next;
  return job;
}

void set_job_stage(MediaHost& host, uint64_t id, JobStage stage, std::optional<double> progress) {
  change_open_job(host, id, [&](MediaJob& job) {
    // A call without a progress also clears the old one, so no stale fraction is left when the
    // stage changes.
    job.info.stage = stage;
    job.info.progress = progress;
  });
  emit_media_jobs(host, !progress.has_value());
}

// A job that was cancelled first stays cancelled, and the error is dropped.
void fail_job(MediaHost& host, uint64_t id, std::string error) {
  change_open_job(host, id, [&](MediaJob& job) {
    job.info.stage = JobStage::Failed;
    job.info.progress.reset();
    job.info.error = std::move(error);
  });
  emit_media_jobs(host, true);
}

void cancel_job(MediaHost& host, uint64_t id) {
  {
    auto jobs = host.media_state().jobs.lock();
    if (MediaJob* job = find_job(*jobs, id)) {
      // The flag is what stops the running work; the stage below is only what is shown. Nothing
      // here lowers it again.
      job->cancel->exchange(true);
      if (!is_final(job->info.stage)) {
        job->info.stage = JobStage::Cancelled;
        job->info.progress.reset();
      }
    }
  }
  emit_media_jobs(host, true);
}

bool is_job_cancelled(MediaHost& host, uint64_t id) {
  CancelFlag flag;
  {
    auto jobs = host.media_state().jobs.lock();
    if (MediaJob* job = find_job(*jobs, id)) flag = job->cancel;
  }
  // The flag is read after the lock is released, through the copied reference. It stays null when
  // the job isn't found, so work for a removed job ends quietly.
  return !flag || flag->load();
}

std::optional<JobInputs> job_inputs(MediaHost& host, uint64_t id) {
  auto jobs = host.media_state().jobs.lock();
  MediaJob* job = find_job(*jobs, id);
  if (!job) return std::nullopt;
  // The texts are copies, but the flag is the job's own, so a later cancel reaches whoever holds
  // these inputs.
  return JobInputs{job->info.source, job->language, job->save_next, job->cancel};
}

void set_job_title(MediaHost& host, uint64_t id, std::string title) {
  // Titles come from the downloader's output, in whatever bytes the site gave.
  std::string text = to_valid_utf8(title);
  auto jobs = host.media_state().jobs.lock();
  if (MediaJob* job = find_job(*jobs, id)) job->info.title = std::move(text);
}

void emit_media_jobs(MediaHost& host, bool forced) {
  MediaState& state = host.media_state();
  {
    auto last = state.last_emit.lock();
    SteadyTime now = host.services().clock().now();
    // After an emission at 1000 ms an unforced call at 1200 ms is dropped and one at 1250 ms goes
    // through. Forced calls also move the mark, so they hold back the progress events that follow.
    if (!forced && last->has_value() && (now < **last || now - **last < kEmitInterval)) return;
    *last = now;
  }
  emit(host.services(), MediaJobsChanged{media_jobs_snapshot(state)});
}

// Copies the info parts only and leaves the segments, which can be long. It takes the jobs lock,
// so it must not be called with that lock held.
std::vector<MediaJobInfo> media_jobs_snapshot(MediaState& state) {
  auto jobs = state.jobs.lock();
  std::vector<MediaJobInfo> out;
  out.reserve(jobs->size());
  for (const MediaJob& job : *jobs) out.push_back(job.info);
  return out;
}

void clear_finished_jobs(MediaHost& host) {
  {
    auto jobs = host.media_state().jobs.lock();
    std::erase_if(*jobs, [](const MediaJob& job) { return is_final(job.info.stage); });
  }
  emit_media_jobs(host, true);
}

void remove_job(MediaHost& host, uint64_t id) {
  // Comes before the erase, because afterwards the flag can't be reached through the list and the
  // work would run on.
  cancel_job(host, id);
  {
    auto jobs = host.media_state().jobs.lock();
    std::erase_if(*jobs, [id](const MediaJob& job) { return job.info.id == id; });
  }
  emit_media_jobs(host, true);
}

void cancel_all_jobs(MediaHost& host) {
  std::vector<uint64_t> open;
  {
    auto jobs = host.media_state().jobs.lock();
    for (const MediaJob& job : *jobs) {
      if (!is_final(job.info.stage)) open.push_back(job.info.id);
    }
  }
  // The ids are gathered first because cancel_job takes the lock itself. A job added after the
  // gathering isn't cancelled.
  for (uint64_t id : open) cancel_job(host, id);
}

std::optional<std::string> render_job_output(MediaState& state, uint64_t id,
                                             std::string_view kind) {
  auto jobs = state.jobs.lock();
  MediaJob* job = find_job(*jobs, id);
  if (!job) return std::nullopt;
  // Subtitle kinds are built from the segments alone and don't fall back to the result text.
  if (kind == "srt" || kind == "srt_short") return build_srt(job->segments, kind == "srt_short");
  if (!job->segments.empty()) return segments_to_paragraphs(job->segments);
  if (job->info.result) return *job->info.result + "\n";
  return std::nullopt;
}

void MediaProgress::operator()(int percent) const {
  // For a chunk with base 0.5 and span 0.25, 40 percent gives 0.4 × 0.25 + 0.5 = 0.6 of the whole
  // audio.
  report(static_cast<double>(percent) / 100.0 * span + base);
}

void MediaProgress::report(double fraction) const {
  // The recogniser calls this from its own work, so waiting here pauses the recognition while the
  // user dictates.
  host->wait_while_dictating(cancel);
  // NaN needs its own test: comparisons with it are false, so std::min would hand it back.
  double shown = std::isnan(fraction) ? kMaxTranscribing : std::min(fraction, kMaxTranscribing);
  set_job_stage(*host, job_id, JobStage::Transcribing, shown);
}

}  // namespace morvane
