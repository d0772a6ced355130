/*
 * Streams one HTTP body into a partial file and gives it the final name as the last step.
 * download_file passes the client a sink that writes each piece through PartFile, and locals set
 * by the sink tell afterwards why a transfer ended. The outcomes are then checked in a fixed
 * order, from stop and write errors through the response to flush, length, verify and rename. Each
 * early return destroys the PartFile, which removes whatever was not renamed.
 */
#include "util/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane {

namespace fs = std::filesystem;

namespace {

// The partial file, created on the first piece of the body and removed unless it was renamed.
class PartFile {
 public:
  explicit PartFile(fs::path path) : path_(std::move(path)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    // A path that open() never opened here is left alone. The error_code form keeps the destructor
    // from throwing.
    if (created_ && !kept_) fs::remove(path_, ec);
  }

  std::optional<std::string> write(std::string_view bytes) {
    if (fd_ < 0) {
      if (auto failed = open()) return failed;
    }
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure("cannot write ");
      // A write may take only some of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
  }

  // Flushes the file to the disk and closes it; an empty body still makes an (empty) file.
  std::optional<std::string> finish(bool executable) {
    if (fd_ < 0) {
      if (auto failed = open()) return failed;
    }
    if (executable && ::fchmod(fd_, 0755) != 0) return failure("cannot make executable ");
    if (::fsync(fd_) != 0) return failure("cannot write ");
    int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same descriptor number
    // again if this close reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return failure("cannot close ");
    return std::nullopt;
  }

  // Renames it over `dest` and flushes the folder, so the new name survives a crash too.
  std::optional<std::string> keep_as(const fs::path& dest) {
    std::error_code ec;
    fs::rename(path_, dest, ec);
    if (ec) return "cannot rename " + path_.string() + ": " + ec.message();
    // Set right after the rename, since the file now belongs to `dest`. Failing to open or flush
    // the folder below does not fail the download.
    kept_ = true;
    fs::path folder = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return std::nullopt;
  }

  const fs::path& path() const { return path_; }

 private:
  std::optional<std::string> open() {
    // O_TRUNC drops what an earlier run may have left, so each download starts at byte 0.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return failure("cannot create ");
    created_ = true;
    return std::nullopt;
  }
  std::string failure(std::string_view what) const {
    return std::string(what) + path_.string() + ": " + std::strerror(errno);
  }

  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

// False when the body arrived shorter or longer than the length the server announced. A
// compressed body is counted after decoding, so its length cannot be compared.
bool body_length_matches(const HttpResponse& response, uint64_t received) {
  std::string encoding = response.header("content-encoding");
  if (!encoding.empty() && encoding != "identity") return true;
  std::string length = response.header("content-length");
  if (length.empty()) return true;
  try {
    return std::stoull(length) == received;
  } catch (...) {
    // A length that is not a number or does not fit counts as unknown, not as a mismatch.
    return true;
  }
}

DownloadError failed(DownloadFailure failure, std::string detail = {}, long status = 0) {
  return {failure, std::move(detail), status};
}

}  // namespace

fs::path partial_download_path(const fs::path& dest) {
  fs::path part = dest;
  part += ".part";
  return part;
}

std::optional<DownloadError> download_file(HttpClient& http, const FileDownload& download) {
  HttpRequest request;
  request.url = download.url;
  request.low_speed_bytes = 1;
  request.low_speed_time = download.idle_limit;
  PartFile part(partial_download_path(download.dest));
  uint64_t announced = 0;
  uint64_t done = 0;
  std::optional<std::string> write_error;
  bool stopped = false;

  auto sink = [&](std::string_view chunk) {
    if (download.stop && download.stop->load()) {
      stopped = true;
      return false;
    }
    // An assignment, not a comparison: the text is kept outside the sink so that it can be
    // reported ahead of the client's own error.
    if ((write_error = part.write(chunk))) return false;
    done += chunk.size();
    if (download.on_progress) {
      // With no announced length and an assumed total of 500, the first 100 bytes are reported as
      // 100 of 500.
      download.on_progress(done, announced ? announced : download.assumed_total);
    }
    return true;
  };
  auto progress = [&](uint64_t, uint64_t total) {
    // A zero means the total is not known, and it must not overwrite one already seen.
    if (total > 0) announced = total;
  };
  Result<HttpResponse> response = http.stream(request, sink, progress);

  // Comes first because a sink that returned false also ends the transfer. The flag is read again
  // since the sink runs only when a piece arrives, so a stop raised during a stall would otherwise
  // look like a broken request.
  if (stopped || (download.stop && download.stop->load())) return failed(DownloadFailure::Stopped);
  if (write_error) return failed(DownloadFailure::Write, *write_error);
  if (!response) {
    return failed(done == 0 ? DownloadFailure::Request : DownloadFailure::BrokenOff,
                  response.error());
  }
  if (response->status >= 400 && response->status <= 599) {
    return failed(DownloadFailure::Refused, "HTTP " + std::to_string(response->status),
                  response->status);
  }
  // Finishing before the checks means that verify sees a flushed, closed file, and that an empty
  // body has a file too.
  if (auto not_written = part.finish(download.executable)) {
    return failed(DownloadFailure::Write, *not_written);
  }
  if (!body_length_matches(*response, done)) {
    return failed(DownloadFailure::BrokenOff,
                  "the body ended after " + std::to_string(done) + " bytes");
  }
  if (download.verify) {
    if (Status accepted = download.verify(part.path()); !accepted) {
      return failed(DownloadFailure::Rejected, accepted.error());
    }
  }
  if (auto not_kept = part.keep_as(download.dest)) return failed(DownloadFailure::Write, *not_kept);
  return std::nullopt;
}

}  // namespace morvane
