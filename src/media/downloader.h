// The video downloader (yt-dlp): finding or fetching the tool, its three kinds of runs
// (subtitles, audio, self-update) and the reading of its output and errors. A link is always
// passed after "--", so it can never be taken for an option.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media_host.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kDownloaderName = "yt-dlp";
inline constexpr std::string_view kDownloaderAsset = "yt-dlp_linux";
inline constexpr std::string_view kDownloaderSums = "SHA2-256SUMS";

// The failure of an audio download: the job's error text, and whether the site changed its
// protection (which asks for an update of the tool and one retry).
struct DownloaderError {
  bool site_changed = false;
  std::string message;
};
// The message for the downloader's standard error text.
DownloaderError map_downloader_error(std::string_view stderr_text);
// The last line holding "ERROR", without its line break.
std::optional<std::string> find_error_line(std::string_view text);

// The fraction done that a progress line of the tool gives after "PROGRESS " ("42.5%" is 0.425);
// 0 for anything else, "inf" and "nan" included.
double downloader_progress(std::string_view rest);
// The checksum listed for `asset` in a "<hex>  <name>" list, in lower case; none when it is not
// listed.
std::optional<std::string> listed_sum(std::string_view sums, std::string_view asset);

// The subtitle languages asked for a speech language ("auto" gives ru, en and uk).
std::string subtitle_languages(std::string_view language);
std::vector<std::string> subtitle_run_args(std::string_view language, std::string_view source);
std::vector<std::string> audio_run_args(std::string_view source);

// The tool to run: where it is and whether it is the program's own copy in the tools folder
// (which keeps itself up to date) or the system's.
struct DownloaderTool {
  std::filesystem::path path;
  bool own = false;
};
std::optional<DownloaderTool> find_downloader(MediaHost& host);

struct DownloaderRun {
  bool success = false;
  std::string stderr_text;
};
// Runs the tool in `work_dir`, handing each trimmed line of its standard output to `on_line`.
// The child is killed once the cancel flag is raised (seen at the next line or within 200 ms).
Result<DownloaderRun> run_downloader(MediaHost& host, const std::filesystem::path& program,
                                     std::vector<std::string> args,
                                     const std::filesystem::path& work_dir,
                                     const CancelFlag& cancel,
                                     const std::function<void(std::string_view)>& on_line);

// Fetches `url` into `dest` through "<dest>.part"; the file is kept (executable) only when its
// SHA-256 matches the line for `asset` in the checksum list at `sums_url`.
Status download_tool(MediaHost& host, const std::string& url, const std::string& sums_url,
                     std::string_view asset, const std::filesystem::path& dest);

// Body of the self-update thread: "-U", then the tool's modified time set to now.
void self_update_downloader(MediaHost& host, const std::filesystem::path& program);

}  // namespace morvane
