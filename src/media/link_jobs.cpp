/*
 * Turns pasted text into link jobs and carries each one through to a transcript. add_media_links
 * records the new jobs under the list's lock, then starts a thread per job that goes through
 * link_job_worker into run_link_job. The steps of a run share a private working folder, where the
 * downloader runs and which is deleted when the run ends. Failures travel up as error results and
 * reach fail_job in one place, while a cancel noticed between steps ends the run with a plain
 * success status and no finish_job call.
 */
#include "media/link_jobs.h"

#include <charconv>
#include <mutex>

#include "media/decode.h"
#include "media/downloader.h"
#include "media/file_jobs.h"
#include "media/job_queue.h"
#include "media/media_state.h"
#include "media/subtitle_file.h"
#include "media/subtitles.h"
#include "text/chars.h"
#include "util/files.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJobGone = "задание удалено";
constexpr std::string_view kToolDownloadFailed =
    "Не удалось скачать загрузчик видео. Проверьте интернет.";
constexpr std::string_view kNoSpeech = "В видео не нашлось речи.";
// Seven days: 7 × 86,400 seconds.
constexpr auto kUpdateAge = std::chrono::seconds(604'800);

// Removes the job's working folder on every way out.
class WorkFolder {
 public:
  // Only stores the path; nothing on disk is touched until create().
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  ~WorkFolder() {
    // The error_code overload keeps a failed removal from throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would delete the folder in its own destructor while the first object still uses it.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  // A fresh private folder; a stale one of the same name (or a link there) goes first.
  Status create() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_.parent_path(), ec);
    // create_directory returns false without setting ec when the folder already exists, so that
    // case needs its own text. This also catches a failure of the two calls above, whose ec is
    // overwritten.
    if (!fs::create_directory(path_, ec)) return err(ec ? ec.message() : "exists");
    fs::permissions(path_, fs::perms::owner_all, ec);
    return {};
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool link_trim_char(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'<' || c == U'>' || c == U'"' || c == U'\'';
}

// The host part comes from the media state, so the tool and its checksum list are both fetched
// from whichever host is set there.
std::string asset_url(MediaHost& host, std::string_view asset) {
  return host.media_state().tool_host.get() + "/yt-dlp/yt-dlp/releases/latest/download/" +
         std::string(asset);
}

// A file eight days old gives 691,200 seconds, more than kUpdateAge, so true; exactly seven days
// is still false. An unreadable time or one in the future also gives false, which means no update
// is started.
bool older_than_a_week(MediaHost& host, const fs::path& program) {
  std::error_code ec;
  fs::file_time_type modified = fs::last_write_time(program, ec);
  if (ec) return false;
  auto modified_wall = std::chrono::file_clock::to_sys(modified);
  WallTime now = host.services().clock().wall_now();
  return modified_wall < now && now - modified_wall > kUpdateAge;
}

// Finds the tool or fetches it into the tools folder; starts the weekly self-update.
Result<DownloaderTool> prepare_downloader(MediaHost& host, uint64_t id) {
  // Held through the search and the download, so that when two jobs start together the second
  // waits and then looks for the tool itself instead of downloading over the first.
  std::lock_guard tools(host.media_state().tools_lock);
  std::error_code ec;
  fs::path folder = tools_dir(host);
  fs::create_directories(folder, ec);
  if (ec) return err(ec.message());
  if (std::optional<DownloaderTool> tool = find_downloader(host)) {
    if (tool->own && older_than_a_week(host, tool->path)) {
      // The update thread may outlast this job, so it holds its own reference to the host. The job
      // does not wait for it and goes on with the tool as found.
      MediaHostRef keep = host.shared_from_this();
      host.media_state().threads.spawn(
          [keep, path = tool->path] { self_update_downloader(*keep, path); });
    }
    return *tool;
  }
  set_job_stage(host, id, JobStage::Installing);
  fs::path dest = folder / kDownloaderName;
  if (!download_tool(host, asset_url(host, kDownloaderAsset), asset_url(host, kDownloaderSums),
                     kDownloaderAsset, dest)) {
    return err(std::string(kToolDownloadFailed));
  }
  return DownloaderTool{dest, true};
}

// Takes args by value and puts the tool's leading arguments ahead of them, keeping the order of
// both.
std::vector<std::string> with_leading(const DownloaderTool& tool, std::vector<std::string> args) {
  args.insert(args.begin(), tool.leading_args.begin(), tool.leading_args.end());
  return args;
}

// Returns the first match in directory order, which the standard leaves unspecified. An error
// while listing ends the loop and counts as no file.
std::optional<fs::path> find_subtitle_file(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (path_extension(it->path()) == "vtt") return it->path();
  }
  return std::nullopt;
}

// The author's subtitles as a finished transcript; false when there are none to use.
Result<bool> try_author_subtitles(MediaHost& host, uint64_t id, const DownloaderTool& tool,
                                  const fs::path& work, const JobInputs& in) {
  set_job_stage(host, id, JobStage::Fetching);
  Result<DownloaderRun> run =
      run_downloader(host, tool.path, with_leading(tool, subtitle_run_args(in.language, in.source)),
                     work, in.cancel, [&](std::string_view line) {
                       // "TITLE " is six characters, so "TITLE My clip" sets the title "My clip".
                       if (line.starts_with("TITLE "))
                         set_job_title(host, id, std::string(line.substr(6)));
                     });
  // An error from run_downloader fails the whole job, but a run that merely ends without success
  // returns false, and run_link_job goes on to the audio.
  if (!run) return err(run.error());
  if (!run->success) return false;
  std::optional<fs::path> file = find_subtitle_file(work);
  // A missing file is turned into an error result, so that it takes the same way out as an
  // unreadable one.
  Result<std::string> text = file ? read_file_bytes(*file) : Result<std::string>(err(""));
  if (!text || !is_valid_utf8(*text)) return false;
  std::vector<TranscriptSegment> segments = parse_subtitle_file(*text);
  if (segments.empty()) return false;
  // The author's text skips recognition, but the user's dictionary is still applied to it here.
  DictionaryCopy dictionary = host.dictionary();
  segments = apply_dictionary_to_segments(std::move(segments), dictionary,
                                          *host.services().platform().spell_checker);
  // The job is finished here, so a caller that gets true must not finish it again.
  finish_job(host, id, segments, kLinkJob, true, std::nullopt, std::nullopt);
  return true;
}

// Either the file is set, or the error says why there is none; download_link_audio does not fill
// both.
struct AudioDownload {
  std::optional<fs::path> file;
  DownloaderError error;
};

AudioDownload download_link_audio(MediaHost& host, uint64_t id, const DownloaderTool& tool,
                                  const fs::path& work, const JobInputs& in) {
  set_job_stage(host, id, JobStage::Downloading, 0.0);
  std::optional<fs::path> file;
  Result<DownloaderRun> run = run_downloader(
      host, tool.path, with_leading(tool, audio_run_args(in.source)), work, in.cancel,
      [&](std::string_view line) {
        // "PROGRESS " is nine characters, and what follows goes to downloader_progress.
        if (line.size() >= 9 && line.starts_with("PROGRESS ")) {
          set_job_stage(host, id, JobStage::Downloading, downloader_progress(line.substr(9)));
        } else if (line.starts_with("TITLE ")) {
          set_job_title(host, id, std::string(line.substr(6)));
        } else if (line.starts_with("FILE ")) {
          // A later FILE line replaces an earlier one, and the path is used only if the run
          // succeeds.
          file = fs::path(std::string(line.substr(5)));
        }
      });
  // The false leaves site_changed low, so fetch_audio does not update and retry after this kind of
  // error.
  if (!run) return {std::nullopt, {false, run.error()}};
  // Success without a FILE line leaves nothing to decode, so it falls through to the error
  // mapping.
  if (run->success && file) return {file, {}};
  return {std::nullopt, map_downloader_error(run->stderr_text)};
}

// Downloads the audio, updating the tool and trying once more when the site changed.
Result<std::optional<fs::path>> fetch_audio(MediaHost& host, uint64_t id,
                                            const DownloaderTool& tool, const fs::path& work,
                                            const JobInputs& in) {
  AudioDownload got = download_link_audio(host, id, tool, work, in);
  if (!got.file && got.error.site_changed && !in.cancel->load()) {
    set_job_stage(host, id, JobStage::Installing);
    // Only the program's own copy updates itself; a system package is left to its manager.
    if (tool.own) (void)run_downloader(host, tool.path, {"-U"}, work, in.cancel, nullptr);
    // The result of the update is ignored, because this second attempt shows whether it helped.
    // Its outcome replaces the first one entirely, and there is no third.
    got = download_link_audio(host, id, tool, work, in);
  }
  // Checked before the error, since a download stopped by a cancel would otherwise look like a
  // failure. The empty optional tells run_link_job to end quietly.
  if (in.cancel->load()) return std::optional<fs::path>();
  if (!got.file) return err(got.error.message);
  return got.file;
}

// Body of a job's thread. An error that comes back after the user cancelled is dropped, so the job
// is not marked as failed on top of that.
void link_job_worker(MediaHost& host, uint64_t id, bool prefer_author_subs) {
  Status done = run_link_job(host, id, prefer_author_subs);
  if (!done && !is_job_cancelled(host, id)) fail_job(host, id, done.error());
}

}  // namespace

bool looks_like_link(std::string_view token) {
  if (token.starts_with("http://") || token.starts_with("https://")) return true;
  // Without a scheme a token needs a dot and at least seven bytes: "site.ru" passes, "ab.com" does
  // not.
  return token.size() > 6 && token.find('.') != std::string_view::npos;
}

std::vector<std::string> link_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  for (const std::string& piece : split_white(text)) {
    size_t from = 0;
    // from may equal the size after a trailing comma; the empty part that results is refused by
    // looks_like_link.
    while (from <= piece.size()) {
      size_t comma = piece.find(',', from);
      std::string_view part = std::string_view(piece).substr(
          from, comma == std::string::npos ? std::string::npos : comma - from);
      // Trimming comes before the tests below, so a dash behind a quote mark is noticed too.
      std::string_view token = trim_chars_if(part, link_trim_char);
      // A token that begins with "-" would read as an option of the downloader.
      if (looks_like_link(token) && !token.starts_with("-")) tokens.emplace_back(token);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return tokens;
}

size_t add_media_links(MediaHost& host, std::string_view text) {
  // One copy for the whole paste, so its jobs share the same language and subtitle preference.
  Settings settings = host.services().settings();
  MediaState& state = host.media_state();
  std::vector<uint64_t> added;
  {
    // The lock covers both the search and the insertion, so a second call cannot add the same link
    // in between. A link repeated within this text meets the job just pushed.
    auto jobs = state.jobs.lock();
    for (std::string& token : link_tokens(text)) {
      // Jobs that are done, failed or cancelled do not count, so the same link can be added again
      // after them.
      bool open = std::any_of(jobs->begin(), jobs->end(), [&](const MediaJob& job) {
        return !is_final(job.info.stage) && job.info.source == token;
      });
      if (open) continue;
      MediaJob job = new_media_job(state, kLinkJob, std::move(token), settings.speech_lang, false);
      // The id must be read before the job is moved into the list.
      added.push_back(job.info.id);
      jobs->push_back(std::move(job));
    }
  }
  // The lock ended with the block above, so the list is not held while the pages are told and the
  // threads start.
  emit_media_jobs(host, true);
  MediaHostRef keep = host.shared_from_this();
  for (uint64_t id : added) {
    state.threads.spawn(
        [keep, id, subs = settings.prefer_author_subs] { link_job_worker(*keep, id, subs); });
  }
  return added.size();
}

Status run_link_job(MediaHost& host, uint64_t id, bool prefer_author_subs) {
  // The job may have been removed before its thread got here.
  std::optional<JobInputs> in = job_inputs(host, id);
  if (!in) return err(std::string(kJobGone));
  // The id and the process id keep jobs and running copies of the program apart: job 7 in process
  // 4120 gets "morvane-link-7-4120".
  WorkFolder work(host.temp_dir() /
                  ("morvane-link-" + std::to_string(id) + "-" + std::to_string(host.process_id())));
  if (Status made = work.create(); !made) return made;
  set_job_stage(host, id, JobStage::Fetching);
  Result<DownloaderTool> tool = prepare_downloader(host, id);
  if (!tool) return err(tool.error());
  if (in->cancel->load()) return {};
  // Must be set before either download, because with_leading reads it for both the subtitles and
  // the audio.
  tool->leading_args = js_runtime_args(host, *tool, work.path(), in->cancel);
  if (prefer_author_subs) {
    // Three outcomes: an error fails the job, true means it is already finished, false leads on to
    // the audio.
    Result<bool> finished = try_author_subtitles(host, id, *tool, work.path(), *in);
    if (!finished) return err(finished.error());
    if (*finished) return {};
  }
  Result<std::optional<fs::path>> file = fetch_audio(host, id, *tool, work.path(), *in);
  if (!file) return err(file.error());
  if (!*file) return {};
  set_job_stage(host, id, JobStage::Preparing);
  Result<std::vector<float>> samples = decode_media_file(host, **file, *in->cancel);
  if (!samples) return err(samples.error());
  Result<std::vector<TranscriptSegment>> segments =
      transcribe_job_audio(host, id, *samples, in->language, in->cancel);
  if (!segments) return err(segments.error());
  // Comes before the empty check, so that a cancelled job is not reported as having no speech.
  if (in->cancel->load()) return {};
  if (segments->empty()) return err(std::string(kNoSpeech));
  finish_job(host, id, *segments, kLinkJob, false, std::nullopt, std::nullopt);
  return {};
}

}  // namespace morvane
