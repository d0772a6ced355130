/*
 * Runs an external video downloader program and keeps its copy in the tools folder up to date.
 * Callers find the program, build arguments for a subtitle or an audio run, and start it; standard
 * output comes back line by line during the run, while standard error is collected and can be
 * turned into a message for the user afterwards. Installing fetches a checksum list first and
 * accepts the downloaded file when its SHA-256 matches the listed one. Cancelling a run is done by
 * polling a shared flag and killing the child.
 */
#include "media/downloader.h"

#include <sodium.h>

#include <array>
#include <charconv>
#include <cmath>
#include <mutex>

#include "media/decode.h"
#include "media/media_state.h"
#include "media/subtitles.h"
#include "text/chars.h"
#include "util/download.h"
#include "util/files.h"
#include "util/lines.h"
#include "util/log.h"
#include "util/unicode.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStartFailed = "Не удалось запустить загрузчик видео";
constexpr std::string_view kDownloadFailed = "Не удалось скачать видео.";
// The longest a cancel waits before the child is told to stop.
constexpr auto kCancelPoll = std::chrono::milliseconds(200);
// Far above the tool's size (tens of MB); its checksum is computed over the file in memory.
constexpr size_t kMaxToolBytes = size_t{256} << 20;

// One user message with the texts that select it. The texts are searched in lower-cased output, so
// they must be written in lower case here.
struct ErrorGroup {
  std::vector<std::string_view> any;
  std::vector<std::string_view> also_one_of;  // empty: not needed
  std::string_view message;
  bool site_changed = false;
};

const std::vector<ErrorGroup>& error_groups() {
  // The order matters, as the first fitting group wins. "Unable to download video data: HTTP Error
  // 403" contains "unable to download" but none of the connection words, so it passes that group
  // and ends in the last one, which also sets site_changed.
  static const std::vector<ErrorGroup> kGroups = {
      {{"http error 404", "not found"}, {}, "Страница не найдена. Проверьте ссылку."},
      {{"unsupported url", "no video formats"},
       {},
       "Этот сайт не поддерживается или ссылка неверная."},
      {{"private video"}, {}, "Это закрытое видео, его нельзя скачать."},
      {{"sign in", "login", "members-only"},
       {},
       "Видео доступно только после входа в аккаунт, такое Morvane скачать не может."},
      {{"video unavailable", "not available", "removed"},
       {},
       "Видео недоступно: удалено или заблокировано в вашем регионе."},
      {{"unable to download"},
       {"urlopen", "timed out", "resolve"},
       "Нет соединения с сайтом. Проверьте интернет или VPN."},
      {{"403", "unable to extract", "nsig", "signature"},
       {},
       "Сайт изменил защиту. Попробуйте ещё раз чуть позже.",
       true},
  };
  return kGroups;
}

bool contains_any(std::string_view text, const std::vector<std::string_view>& needles) {
  for (std::string_view n : needles) {
    if (text.find(n) != std::string_view::npos) return true;
  }
  // An empty list gives false, so the caller must test for "no second condition" separately.
  return false;
}

// Splits output into lines as it arrives; a last line without a break is handed over at the end.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string_view)> on_line)
      : on_line_(std::move(on_line)) {}
  void add(std::string_view chunk) {
    // The lock is held while the callback runs, which keeps lines whole and in order. The callback
    // must not call back into the splitter, as the mutex is not recursive.
    std::lock_guard lock(mu_);
    pending_ += chunk;
    size_t nl = 0;
    // One chunk may hold several lines or part of one: "TIT" and then "LE a\nFI" hand over "TITLE
    // a" and keep "FI" for the next chunk.
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      on_line_(trim_white(line));
    }
  }
  void finish() {
    std::lock_guard lock(mu_);
    if (!pending_.empty()) on_line_(trim_white(pending_));
    pending_.clear();
  }

 private:
  std::mutex mu_;
  std::string pending_;
  std::function<void(std::string_view)> on_line_;
};

std::string to_hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // The high half comes first: 0xAF becomes "af". The digits are lower case, as in the sums
    // listed_sum returns, so the two can be compared as plain strings.
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return to_hex(digest.data(), digest.size());
}

Result<std::string> fetch(MediaHost& host, const std::string& url) {
  HttpClient* http = host.services().platform().http;
  if (!http) return err("no network");
  HttpRequest request;
  request.url = url;
  request.connect_timeout = std::chrono::seconds(15);
  request.low_speed_bytes = 1024;
  request.low_speed_time = std::chrono::seconds(60);
  Result<HttpResponse> response = http->send(request);
  if (!response) return err(response.error());
  // A reply with an error status still counts as a successful send, so without this test the body
  // of an error page would be taken for the requested text.
  if (response->status >= 400) return err("HTTP " + std::to_string(response->status));
  return std::move(response->body);
}

}  // namespace

std::optional<std::string> listed_sum(std::string_view sums, std::string_view asset) {
  for (std::string_view line : split_lines(sums)) {
    std::vector<std::string> parts = split_white(line);
    if (parts.size() != 2) continue;
    std::string_view name = parts[1];
    // Checksum tools put "*" before the name of a file read in binary mode; it is not part of the
    // name. The comparison after it is exact, so "tool" does not match a line for "tool.exe".
    if (name.starts_with("*")) name.remove_prefix(1);
    if (name == asset) return to_lower(parts[0]);
  }
  return std::nullopt;
}

double downloader_progress(std::string_view rest) {
  std::string_view text = trim_white(rest);
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  text = trim_white(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number, so "N/A" or "12 of 30" gives 0. "45.3%" has lost its sign
  // above and gives 0.453.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  if (!std::isfinite(value)) return 0;  // "inf", "nan": no progress to show
  return value / 100.0;
}

DownloaderError map_downloader_error(std::string_view stderr_text) {
  std::string lower = to_lower(stderr_text);
  for (const ErrorGroup& group : error_groups()) {
    if (!contains_any(lower, group.any)) continue;
    // A group with a second list needs a hit in both lists.
    if (!group.also_one_of.empty() && !contains_any(lower, group.also_one_of)) continue;
    return {group.site_changed, std::string(group.message)};
  }
  // Without a fitting group the tool's own message is shown, taken from the original text so that
  // its letter case is kept.
  if (std::optional<std::string> line = find_error_line(stderr_text)) {
    return {false, to_valid_utf8(replace_text(*line, "ERROR: ", ""))};
  }
  return {false, std::string(kDownloadFailed)};
}

std::optional<std::string> find_error_line(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  // Searched from the end, so the last error is the one reported. The word is matched in capitals
  // only.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find("ERROR") != std::string_view::npos) return std::string(*it);
  }
  return std::nullopt;
}

std::string subtitle_languages(std::string_view language) {
  if (language == "auto") return "ru.*,en.*,uk.*";
  // "de" becomes "de.*,de": the pattern also covers regional variants such as "de-AT".
  return std::string(language) + ".*," + std::string(language);
}

std::vector<std::string> subtitle_run_args(std::string_view language, std::string_view source) {
  // --print on its own makes the tool simulate, so --no-simulate is needed for the subtitle files
  // to be written. The "--" ends the options, so a source that begins with a dash is not taken for
  // one.
  return {"--skip-download",  "--no-playlist",
          "--write-subs",     "--no-write-auto-subs",
          "--sub-langs",      subtitle_languages(language),
          "--sub-format",     "vtt",
          "--print",          "TITLE %(title)s",
          "--no-simulate",    "-o",
          "subs.%(ext)s",     "--",
          std::string(source)};
}

std::vector<std::string> audio_run_args(std::string_view source) {
  // The format list prefers AAC in MP4, which the libraries in decode.cpp can read; the final
  // plain "bestaudio" may bring a codec that needs ffmpeg. --newline ends each progress report
  // with a line break, without which LineSplitter would hold the reports back. The words PROGRESS,
  // TITLE and FILE mark what a line carries, and FILE is printed after the last move, so its path
  // is the final one.
  return {"-f",
          "bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]/best[ext=mp4]/bestaudio",
          "--no-playlist",
          "--no-simulate",
          "--newline",
          "--progress",
          "--progress-template",
          "download:PROGRESS %(progress._percent_str)s",
          "--print",
          "before_dl:TITLE %(title)s",
          "--print",
          "after_move:FILE %(filepath)s",
          "-o",
          "%(id)s.%(ext)s",
          "--",
          std::string(source)};
}

std::optional<DownloaderTool> find_downloader(MediaHost& host) {
  std::error_code ec;
  fs::path own = tools_dir(host) / kDownloaderName;
  // find_tool looks in the tools folder too, but does not tell where it found the program, so this
  // folder is checked first to set the own flag.
  if (fs::exists(own, ec)) return DownloaderTool{own, true};
  if (std::optional<fs::path> system = find_tool(host, kDownloaderName)) {
    return DownloaderTool{*system, false};
  }
  return std::nullopt;
}

std::vector<std::string> js_runtime_args(MediaHost& host, const DownloaderTool& tool,
                                         const fs::path& work_dir, const CancelFlag& cancel) {
  std::optional<fs::path> runtime = find_tool(host, kJsRuntimeName);
  if (!runtime) return {};
  constexpr std::string_view kOption = "--js-runtimes";
  bool takes_option = tool.own;
  // A copy from the PATH may be too old for the option, so its help text is searched for it. The
  // lines arrive trimmed, which lets starts_with work on indented help. A program that fails to
  // start counts as not having the option.
  if (!takes_option) {
    (void)run_downloader(host, tool.path, {"--help"}, work_dir, cancel,
                         [&](std::string_view line) { takes_option |= line.starts_with(kOption); });
    if (!takes_option) {
      log_line("media: " + tool.path.string() + " is too old for " + std::string(kOption) +
               ", sites that need scripts may fail");
      return {};
    }
  }
  return {std::string(kOption), "quickjs:" + runtime->string()};
}

Result<DownloaderRun> run_downloader(MediaHost& host, const fs::path& program,
                                     std::vector<std::string> args, const fs::path& work_dir,
                                     const CancelFlag& cancel,
                                     const std::function<void(std::string_view)>& on_line) {
  // The output callbacks share ownership of the buffer, its mutex and the splitter, so these live
  // as long as the callbacks do.
  auto err_mu = std::make_shared<std::mutex>();
  auto err_text = std::make_shared<std::string>();
  auto splitter = std::make_shared<LineSplitter>([cancel, on_line](std::string_view line) {
    if (!cancel->load() && on_line) on_line(line);
  });
  ProcessSpec spec;
  spec.program = program.string();
  spec.args = std::move(args);
  // Makes a Python program write UTF-8 whatever the system's locale is, so titles and paths arrive
  // in a known encoding.
  spec.env = {{"PYTHONUTF8", "1"}, {"PYTHONIOENCODING", "utf-8"}};
  spec.working_dir = work_dir;
  spec.on_stdout = [splitter](std::string_view chunk) { splitter->add(chunk); };
  spec.on_stderr = [err_mu, err_text](std::string_view chunk) {
    std::lock_guard lock(*err_mu);
    err_text->append(chunk);
  };
  Result<std::unique_ptr<ChildProcess>> child = host.services().platform().processes->spawn(spec);
  if (!child) return err(std::string(kStartFailed));
  std::optional<ExitStatus> status;
  while (!(status = (*child)->wait_for(kCancelPoll))) {
    // The loop goes on after the kill until the exit is seen, so the child has ended when this
    // returns. The result has no mark for a cancel; callers must look at their own flag.
    if (cancel->load()) (void)(*child)->kill();
  }
  // Done after the exit, when a last line without a break can no longer grow.
  splitter->finish();
  std::lock_guard lock(*err_mu);
  return DownloaderRun{status->success(), *err_text};
}

Status download_tool(MediaHost& host, const std::string& url, const std::string& sums_url,
                     std::string_view asset, const fs::path& dest) {
  HttpClient* http = host.services().platform().http;
  if (!http) return err("no network");
  // The small list is fetched before the tool, so a missing entry ends the work before the large
  // download starts.
  Result<std::string> sums = fetch(host, sums_url);
  if (!sums) return err(sums.error());
  std::optional<std::string> expected = listed_sum(*sums, asset);
  if (!expected) return err("checksum mismatch");
  FileDownload download;
  download.url = url;
  download.dest = dest;
  download.stop = &host.media_state().stopping;
  download.executable = true;
  // Checks the partial file that the download hands over; an error here makes the download fail.
  download.verify = [&expected](const fs::path& part) -> Status {
    Result<std::string> bytes = read_file_bytes(part, kMaxToolBytes);
    if (!bytes) return err(bytes.error());
    if (sha256_hex(*bytes) != *expected) return err("checksum mismatch");
    return {};
  };
  if (std::optional<DownloadError> failed = download_file(*http, download)) {
    // A failure without a detail is reported as a stop.
    return err(failed->detail.empty() ? std::string("stopped") : failed->detail);
  }
  return {};
}

void self_update_downloader(MediaHost& host, const fs::path& program) {
  ProcessSpec spec;
  spec.program = program.string();
  spec.args = {"-U"};
  spec.discard_output = true;
  if (Result<std::unique_ptr<ChildProcess>> child =
          host.services().platform().processes->spawn(spec)) {
    (void)(*child)->wait();
  }
  std::error_code ec;
  auto now = std::chrono::file_clock::from_sys(host.services().clock().wall_now());
  // The file's time is set even when the update failed or changed nothing, so it records the last
  // attempt and not the last new version. The wall clock is converted above because file times use
  // their own clock.
  fs::last_write_time(program, now, ec);
}

}  // namespace morvane
