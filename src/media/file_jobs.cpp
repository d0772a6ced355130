/*
 * Turns a list of paths into jobs and carries each one from a media file to a finished transcript.
 * Adding files fills the shared job list under its lock and then starts a worker, which takes the
 * first queued file job again and again until none is left. A run decodes, recognises, optionally
 * writes its two files and finishes, and it looks at the job's cancel flag between these steps.
 * Cancelling changes the stage at once from another thread, so a run that sees the flag just
 * returns, and its later stage changes have no effect.
 */
#include "media/file_jobs.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "media/decode.h"
#include "media/job_queue.h"
#include "media/media_state.h"
#include "media/subtitles.h"
#include "text/chars.h"
#include "text/dictionary.h"
#include "util/files.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJobGone = "задание удалено";
constexpr std::string_view kNoModel =
    "Модель распознавания не скачана. Откройте «Диктовка» и скачайте модель";
constexpr std::string_view kCancelled = "Задание отменено";
constexpr std::string_view kCannotSaveBeside =
    "Не удалось сохранить .txt и .srt рядом с файлом: нет доступа к папке";

// The error_code overload keeps a missing or unreadable path from throwing; such a path counts as
// no folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string lower_path_key(const fs::path& path) {
  return to_lower(path.string());
}

// The folder walk of one add: the folders seen (so links cannot loop) and the subsystem's stop
// flag, which ends a long walk early when the program quits.
struct FolderWalk {
  std::set<fs::path> seen;
  const std::atomic<bool>& stop;
};

// Adds the files depth first, so a subfolder's files stand where its name sorts among its
// siblings. The stop flag is tested on entry to each folder, not between the entries of one.
void scan_folder(const fs::path& folder, std::vector<fs::path>& out, FolderWalk& walk) {
  if (walk.stop.load()) return;
  std::set<fs::path>& seen = walk.seen;
  std::error_code ec;
  // Links are resolved here, so a link back to a parent folder gives a path already in the set and
  // the recursion ends.
  fs::path canonical = fs::weakly_canonical(folder, ec);
  if (ec || !seen.insert(canonical).second) return;
  std::vector<fs::path> entries;
  // The error_code forms report a failure through ec instead of throwing. A folder that can't be
  // opened gives no entries, and an error midway keeps those read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes the job order predictable. Names that differ
  // only in case compare equal and keep the order they were read in.
  std::stable_sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    return lower_path_key(a) < lower_path_key(b);
  });
  for (const fs::path& entry : entries) {
    // Only entries met in the walk are tested, so a hidden folder that was itself asked for is
    // still scanned.
    if (entry.filename().string().starts_with(".")) continue;
    // The folder test comes first, so a folder named "clip.mp4" is scanned and not taken for a
    // media file.
    if (is_folder(entry)) {
      scan_folder(entry, out, walk);
    } else if (is_media_file(entry)) {
      out.push_back(entry);
    }
  }
}

// Sources are compared as exact text, so two spellings of one path count as different. A job in a
// final stage doesn't match, which lets the same file be transcribed again. The caller must hold
// the jobs lock.
bool has_open_job(const std::vector<MediaJob>& jobs, std::string_view source) {
  return std::any_of(jobs.begin(), jobs.end(), [&](const MediaJob& job) {
    return !is_final(job.info.stage) && job.info.source == source;
  });
}

// The job's title as text: a file name may be in any encoding (archives from other systems), and
// the title goes into the history file. The path itself keeps its bytes to be opened.
std::optional<std::string> file_stem(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty()) return std::nullopt;
  std::optional<std::string> ext = path_extension(path);
  // The extra 1 is the dot: "talk.mp4" has 8 characters and an extension of 3, so the first 8 - 3
  // - 1 = 4 remain, "talk".
  return to_valid_utf8(ext ? name.substr(0, name.size() - ext->size() - 1) : name);
}

// The file name without its last extension, in the bytes it has on disk: the files written
// beside the source are named after it, whatever its encoding.
std::string raw_file_stem(const fs::path& path) {
  std::string name = path.filename().string();
  std::optional<std::string> ext = path_extension(path);
  return ext ? name.substr(0, name.size() - ext->size() - 1) : name;
}

// The subtitles and the text beside the source: "<stem>.srt" and "<stem>.txt", or the first
// "<stem>-N" pair whose names are both free, so a file the user already has is never replaced.
// Written whole; on a failure the names claimed and not written are removed again.
Result<std::pair<fs::path, fs::path>> write_beside(const fs::path& source,
                                                   const std::vector<TranscriptSegment>& segments) {
  // The order of the extensions fixes the order of the names: index 0 is the subtitles and index 1
  // the text.
  Result<std::vector<fs::path>> names =
      claim_free_names(source.parent_path(), raw_file_stem(source), {".srt", ".txt"});
  if (!names) return err(std::string(kCannotSaveBeside));
  const fs::path& srt = (*names)[0];
  const fs::path& txt = (*names)[1];
  std::error_code ec;
  if (!write_file_atomic(srt, build_srt(segments, false))) {
    // Nothing has been written under either name yet, so both are given up. The shared ec swallows
    // removal errors, since the save error is the one to report.
    fs::remove(srt, ec);
    fs::remove(txt, ec);
    return err(std::string(kCannotSaveBeside));
  }
  if (!write_job_txt(txt, segments)) {
    // The subtitles are complete by now and stay on disk; only the text's name is given up.
    fs::remove(txt, ec);
    return err(std::string(kCannotSaveBeside));
  }
  return std::pair{srt, txt};
}

// Gives the id and not a pointer, because the list may change as soon as the lock is released.
// Link jobs are passed over by their kind.
std::optional<uint64_t> next_queued_file_job(MediaHost& host) {
  auto jobs = host.media_state().jobs.lock();
  for (const MediaJob& job : *jobs) {
    if (job.info.kind == kFileJob && job.info.stage == JobStage::Queued) return job.info.id;
  }
  return std::nullopt;
}

// The loop ends because a run moves its job out of the queued stage first, and a job that has gone
// can't be found again. An error is recorded only when the job wasn't cancelled; a removed job
// counts as cancelled too.
void file_job_worker(MediaHost& host) {
  while (true) {
    std::optional<uint64_t> id = next_queued_file_job(host);
    if (!id) break;
    Status done = run_file_job(host, *id);
    if (!done && !is_job_cancelled(host, *id)) fail_job(host, *id, done.error());
  }
  host.media_state().file_worker_running.store(false);
  // A job added after the last look but before the flag was lowered found a worker marked as
  // running and started none. This second look picks it up; if another thread has started a worker
  // meanwhile, the exchange in ensure_file_worker stops a second one.
  if (next_queued_file_job(host)) ensure_file_worker(host);
}

}  // namespace

const std::vector<std::string>& media_extensions() {
  static const std::vector<std::string> kExtensions = {
      "mp4", "mov", "m4v", "mkv",  "webm", "avi", "mts", "m2ts", "mxf",  "3gp", "wav",
      "mp3", "m4a", "aac", "flac", "aiff", "aif", "caf", "ogg",  "opus", "wma"};
  return kExtensions;
}

// The list holds lower-case names, so "CLIP.MP4" matches through "mp4". A name without an
// extension is no media file.
bool is_media_file(const fs::path& path) {
  std::optional<std::string> ext = path_extension(path);
  if (!ext) return false;
  const auto& known = media_extensions();
  return std::find(known.begin(), known.end(), to_lower(*ext)) != known.end();
}

void scan_media_folder(const fs::path& folder, std::vector<fs::path>& out,
                       const std::atomic<bool>& stop) {
  // Each call starts with an empty set, so the guard against repeats covers one walk only. Folders
  // that overlap between calls are sorted out by the check for open jobs.
  FolderWalk walk{{}, stop};
  scan_folder(folder, out, walk);
}

size_t add_media_files(MediaHost& host, const std::vector<fs::path>& paths,
                       std::optional<bool> save_next) {
  // One copy of the settings serves the whole call, so all its jobs get the same language and save
  // choice.
  Settings settings = host.services().settings();
  std::vector<fs::path> kept;
  for (const fs::path& path : paths) {
    if (is_folder(path)) {
      // Folders are walked before the jobs lock is taken, so a long walk doesn't hold up the
      // running jobs or the events.
      scan_media_folder(path, kept, host.media_state().stopping);
    } else if (is_media_file(path)) {
      kept.push_back(path);
    }
  }
  size_t added = 0;
  {
    MediaState& state = host.media_state();
    auto jobs = state.jobs.lock();
    for (const fs::path& path : kept) {
      std::string source = path.string();
      // The check and the append happen under one lock, so two adds at once can't both queue a
      // file. It also catches a path that occurs twice in this call, since the first one is
      // already in the list.
      if (has_open_job(*jobs, source)) continue;
      MediaJob job = new_media_job(state, kFileJob, source, settings.speech_lang,
                                   save_next.value_or(settings.file_save_next));
      job.info.title = file_stem(path);
      jobs->push_back(std::move(job));
      ++added;
    }
  }
  // The lock must be released by here, because the event's snapshot and the worker both take it.
  if (added > 0) {
    emit_media_jobs(host, true);
    ensure_file_worker(host);
  }
  return added;
}

void add_media_files_in_background(MediaHost& host, std::vector<fs::path> paths) {
  // The thread holds its own reference, so the host outlives the walk even when the caller lets go
  // of it.
  MediaHostRef keep = host.shared_from_this();
  (void)host.media_state().threads.spawn(
      [keep, paths = std::move(paths)] { (void)add_media_files(*keep, paths); });
}

void ensure_file_worker(MediaHost& host) {
  MediaState& state = host.media_state();
  // The exchange tests and sets in one step, so of several callers at once only one goes on to
  // start a thread.
  if (state.file_worker_running.exchange(true)) return;
  MediaHostRef keep = host.shared_from_this();
  if (!state.threads.spawn([keep] { file_job_worker(*keep); })) {
    // Without this the flag would stay raised with no worker behind it, and later calls would
    // never start one.
    state.file_worker_running.store(false);
  }
}

Status run_file_job(MediaHost& host, uint64_t id) {
  std::optional<JobInputs> in = job_inputs(host, id);
  if (!in) return err(std::string(kJobGone));
  set_job_stage(host, id, JobStage::Preparing);
  Result<std::vector<float>> samples = decode_media_file(host, in->source, *in->cancel);
  if (!samples) return err(samples.error());
  // Cancelling counts as success here: cancel_job has already set the final stage, so there is no
  // error to record.
  if (in->cancel->load()) return {};
  Result<std::vector<TranscriptSegment>> segments =
      transcribe_job_audio(host, id, *samples, in->language, in->cancel);
  if (!segments) return err(segments.error());
  // Tested before saving, so a job cancelled during recognition leaves no files beside the source.
  if (in->cancel->load()) return {};
  std::optional<std::string> txt;
  std::optional<std::string> srt;
  if (in->save_next) {
    Result<std::pair<fs::path, fs::path>> written = write_beside(in->source, *segments);
    if (!written) return err(written.error());
    srt = written->first.string();
    txt = written->second.string();
  }
  finish_job(host, id, *segments, kFileJob, false, std::move(txt), std::move(srt));
  return {};
}

// An empty list without an error can mean that the job was cancelled, so the caller must test the
// flag before using the result.
Result<std::vector<TranscriptSegment>> transcribe_job_audio(MediaHost& host, uint64_t id,
                                                            std::span<const float> samples,
                                                            const std::string& language,
                                                            const CancelFlag& cancel) {
  EngineRef engine = host.engine_for_language(language);
  // Files added right after the start come while the model is still loading.
  if (!engine) engine = host.wait_for_loading_engine(language, cancel);
  // Tested before the engine, so a wait ended by cancelling isn't reported as a missing model.
  if (cancel->load()) return std::vector<TranscriptSegment>{};
  if (!engine) return err(std::string(kNoModel));
  // The job shows as queued again while another long job holds the lock. The file worker is busy
  // in this very call, so it can't pick the job a second time.
  set_job_stage(host, id, JobStage::Queued);
  std::unique_lock long_job(host.long_job_lock());
  // The wait for the lock can be long, so the flag is read again before the expensive part. The
  // lock is held until the function returns.
  if (cancel->load()) return std::vector<TranscriptSegment>{};
  set_job_stage(host, id, JobStage::Transcribing, 0.0);
  MediaProgress progress{&host, id, cancel};
  Result<std::vector<TranscriptSegment>> segments = host.transcribe_long_audio(
      engine, samples, language, [&progress](double f) { progress.report(f); }, cancel);
  // After a cancel, whatever error the recogniser gave is replaced by the plain cancelled text.
  if (!segments) return err(cancel->load() ? std::string(kCancelled) : segments.error());
  // Fetched after recognition, so rules changed during a long run still apply to its text.
  DictionaryCopy dictionary = host.dictionary();
  return apply_dictionary_to_segments(std::move(*segments), dictionary,
                                      *host.services().platform().spell_checker);
}

std::vector<TranscriptSegment> apply_dictionary_to_segments(std::vector<TranscriptSegment> segments,
                                                            const DictionaryCopy& dictionary,
                                                            SpellChecker& spell) {
  for (TranscriptSegment& segment : segments) {
    segment.text = apply_dictionary(segment.text, dictionary.rules, dictionary.settings, spell);
  }
  return segments;
}

void finish_job(MediaHost& host, uint64_t id, const std::vector<TranscriptSegment>& segments,
                std::string_view kind, bool used_subtitles, std::optional<std::string> txt,
                std::optional<std::string> srt) {
  // Joins the trimmed segments with single spaces and skips blank ones: " Hello ", " " and "world"
  // give "Hello world".
  std::string text;
  for (const TranscriptSegment& segment : segments) {
    std::string_view trimmed = trim_white(segment.text);
    if (trimmed.empty()) continue;
    if (!text.empty()) text += ' ';
    text += trimmed;
  }
  std::optional<std::string> title;
  {
    auto jobs = host.media_state().jobs.lock();
    for (MediaJob& job : *jobs) {
      // A job cancelled in the meantime keeps its final stage and gets no result.
      if (job.info.id != id || is_final(job.info.stage)) continue;
      job.info.stage = JobStage::Done;
      job.info.progress.reset();
      job.info.result = text;
      job.info.has_segments = !segments.empty();
      job.info.txt = std::move(txt);
      job.info.srt = std::move(srt);
      job.info.used_subtitles = used_subtitles;
      job.segments = segments;
      title = job.info.title;
    }
  }
  // A transcript without words makes no history entry. The entry's length is the end of the last
  // segment, and it is pushed after the jobs lock is released.
  if (!text.empty()) {
    float seconds = segments.empty() ? 0.0f : float(segments.back().end);
    host.push_history(
        Entry{host.services().clock().unix_seconds(), text, seconds, std::string(kind), title});
  }
  emit_media_jobs(host, true);
}

Status write_job_txt(const fs::path& path, const std::vector<TranscriptSegment>& segments) {
  return write_file_atomic(path, segments_to_paragraphs(segments));
}

}  // namespace morvane
