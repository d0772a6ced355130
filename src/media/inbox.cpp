/*
 * Polls a folder for request files and publishes the state of the file jobs as JSON. Each cycle
 * handles the requests first and writes the queue file second, so jobs just added show up in the
 * same cycle. Both steps run on one thread and share nothing but the job list, which they reach
 * through the functions of the job modules. Failures of the file system are passed over, and the
 * next cycle tries again.
 */
#include "media/inbox.h"

#include <chrono>
#include <cmath>

#include "media/decode.h"
#include "media/file_jobs.h"
#include "media/job_queue.h"
#include "media/media_state.h"
#include "util/files.h"
#include "util/json_read.h"
#include "util/json_text.h"
#include "util/log.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// The pause between cycles; the time a cycle's own work takes comes on top.
constexpr auto kCycle = std::chrono::milliseconds(1500);

// An unreadable file gives no paths, the same as a malformed one.
std::vector<fs::path> request_paths(const fs::path& file) {
  Result<std::string> text = read_file_bytes(file);
  if (!text) return {};
  std::vector<fs::path> paths;
  for (std::string& path : inbox_request_paths(*text)) paths.emplace_back(std::move(path));
  return paths;
}

// Writes only the value, so the key must come first. An absent text becomes null and the key stays
// in the object.
void nullable(JsonWriter& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

void watch_inbox(MediaHost& host) {
  MediaState& state = host.media_state();
  std::error_code ec;
  // A failure is ignored: reading the inbox then finds no requests, and the queue file is still
  // written.
  fs::create_directories(host.services().data_dir() / "inbox", ec);
  while (!state.stopping.load()) {
    read_inbox_requests(host);
    write_file_queue(host);
    host.services().clock().wait_for(kCycle, [&state] { return state.stopping.load(); });
  }
}

}  // namespace

void start_inbox_watch(MediaHost& host) {
  MediaState& state = host.media_state();
  // Set before the thread starts, so the clock is already known whenever the watch waits on it.
  state.wait_clock.store(&host.services().clock());
  MediaHostRef keep = host.shared_from_this();
  state.threads.spawn([keep] { watch_inbox(*keep); });
}

std::vector<std::string> inbox_request_paths(std::string_view text) {
  std::vector<std::string> paths;
  Result<nlohmann::ordered_json> value = parse_json(text);
  if (!value || !value->is_object()) return paths;
  auto it = value->find("paths");
  if (it == value->end() || !it->is_array()) return paths;
  for (const auto& element : *it) {
    // Other elements are skipped without rejecting the request: ["a", 5, "b"] gives "a" and "b".
    if (element.is_string()) paths.push_back(element.get<std::string>());
  }
  return paths;
}

void read_inbox_requests(MediaHost& host) {
  std::error_code ec;
  std::vector<fs::path> requests;
  // The names are collected first and the files deleted afterwards, so the folder isn't changed by
  // this thread while it is being listed.
  for (fs::directory_iterator it(host.services().data_dir() / "inbox", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (path_extension(it->path()) == "json") requests.push_back(it->path());
  }
  for (const fs::path& request : requests) {
    std::vector<fs::path> paths = request_paths(request);
    // Deleted whatever it held, so a malformed request isn't read again in each cycle. A request
    // is read once and must be complete when its name first ends in ".json".
    fs::remove(request, ec);
    if (paths.empty()) continue;
    // Passing true overrides the user's save setting. The count can be 0, for instance when all
    // the files already have open jobs.
    size_t queued = add_media_files(host, paths, true);
    log_line("inbox: queued " + std::to_string(queued) + " files");
  }
}

std::string file_queue_text(const std::vector<MediaJobInfo>& jobs, double updated) {
  JsonWriter w(JsonStyle::compact);
  w.begin_object().key("jobs").begin_array();
  for (const MediaJobInfo& job : jobs) {
    if (job.kind != kFileJob) continue;
    w.begin_object();
    w.key("error");
    nullable(w, job.error);
    w.key("path").string(job.source);
    w.key("progress");
    // JSON has no infinity or NaN, so such a progress is written as null, like an absent one.
    if (job.progress && std::isfinite(*job.progress)) {
      w.f64(*job.progress);
    } else {
      w.null();
    }
    w.key("srt");
    nullable(w, job.srt);
    w.key("stage").string(stage_text(job.stage));
    w.key("txt");
    nullable(w, job.txt);
    w.end_object();
  }
  w.end_array().key("updated").f64(updated).end_object();
  return w.take();
}

void write_file_queue(MediaHost& host) {
  auto since_epoch = host.services().clock().wall_now().time_since_epoch();
  // Seconds with their fraction; a clock set before its epoch gives 0 and not a negative number.
  double updated = std::max(0.0, std::chrono::duration<double>(since_epoch).count());
  std::string text = file_queue_text(media_jobs_snapshot(host.media_state()), updated);
  fs::path tmp = host.services().data_dir() / "file-queue.tmp";
  std::error_code ec;
  if (!write_file_atomic(tmp, text)) return;
  // The rename swaps the finished file in at once, so a reader finds either the old or the new
  // text whole. If the temporary file couldn't be written, the previous queue file stays as it
  // was.
  fs::rename(tmp, host.services().data_dir() / "file-queue.json", ec);
}

}  // namespace morvane
