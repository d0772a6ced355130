// Downloading one file over HTTP into its place. The body is streamed into "<dest>.part",
// flushed to the disk and renamed over `dest` only once it is complete (and accepted by
// `verify`); on every other way out the partial file is removed, so nothing incomplete ever
// passes for the file and nothing is left behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/http_client.h"
#include "util/result.h"

namespace morvane {

struct FileDownload {
  std::string url;
  std::filesystem::path dest;
  // Stands in for a missing content length in the progress reports.
  uint64_t assumed_total = 0;
  // After each piece of the body: bytes written and the announced (else assumed) total, 0 when
  // neither is known.
  std::function<void(uint64_t done, uint64_t total)> on_progress;
  // Raised: the transfer ends (DownloadFailure::Stopped).
  const std::atomic<bool>* stop = nullptr;
  // Checks the complete partial file before it takes its place; an error rejects it.
  std::function<Status(const std::filesystem::path& part)> verify;
  bool executable = false;  // the file is made executable by its owner (0755)
  // A body that stalls below one byte per second for this long counts as broken off.
  std::chrono::seconds idle_limit{60};
};

enum class DownloadFailure {
  Request,    // nothing arrived: the request failed (detail: the client's text)
  BrokenOff,  // the body broke off, stalled or ended short of its announced length
  Refused,    // the server answered with an error status (status)
  Write,      // the file could not be written, flushed or renamed (detail)
  Stopped,    // the stop flag was raised
  Rejected,   // verify refused the file (detail: its text)
};

struct DownloadError {
  DownloadFailure failure = DownloadFailure::Request;
  std::string detail;
  long status = 0;
};

// The partial file of a download to `dest`.
std::filesystem::path partial_download_path(const std::filesystem::path& dest);

// Nothing on success; the parent folder must exist.
std::optional<DownloadError> download_file(HttpClient& http, const FileDownload& download);

}  // namespace morvane
