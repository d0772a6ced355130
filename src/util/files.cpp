#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace morvane {

namespace fs = std::filesystem;

namespace {

// Reads to the end of `fd`, at most `max_bytes`. Reads until the end rather than trusting the
// size: files under /proc report none.
Result<std::string> read_to_end(int fd, const fs::path& path, size_t max_bytes) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err("cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) {
      return err(path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

Result<std::string> read_file_bytes(const fs::path& path, size_t max_bytes) {
  // Non-blocking, so opening a pipe with no writer returns at once; the type is checked next.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  Result<std::string> bytes = err(path.string() + " is not a regular file");
  if (::fstat(fd, &st) != 0) {
    bytes = err("cannot read " + path.string() + ": " + std::strerror(errno));
  } else if (S_ISREG(st.st_mode)) {
    bytes = read_to_end(fd, path, max_bytes);
  }
  ::close(fd);
  return bytes;
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  std::random_device rd;
  fs::path tmp = path;
  tmp += std::string(kTemporaryMark) + std::to_string(rd());
  {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return err("cannot create " + tmp.string() + ": " + std::strerror(errno));
    // The first failing step's errno names the cause (a full disk, a quota).
    int error = 0;
    auto step = [&error](bool ok) {
      if (!ok && error == 0) error = errno ? errno : EIO;
    };
    step(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    step(std::fflush(f) == 0);
    // On the disk before the rename, so a power cut leaves the old file or the new one.
    step(::fsync(::fileno(f)) == 0);
    step(std::fclose(f) == 0);
    if (error != 0) {
      std::error_code ec;
      fs::remove(tmp, ec);
      return err("cannot write " + tmp.string() + ": " + std::strerror(error));
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return err("cannot replace " + path.string() + ": " + ec.message());
  }
  return {};
}

namespace {

constexpr int kMaxNameTries = 10000;

// Creates every name of the set; false when one is taken (the ones made here are removed again).
Result<bool> claim_set(const std::vector<fs::path>& paths) {
  for (size_t i = 0; i < paths.size(); ++i) {
    int fd = ::open(paths[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    const int error = errno;
    std::error_code ec;
    for (size_t j = 0; j < i; ++j) fs::remove(paths[j], ec);
    if (error == EEXIST) return false;
    return err("cannot create " + paths[i].string() + ": " + std::strerror(error));
  }
  return true;
}

}  // namespace

Result<std::vector<fs::path>> claim_free_names(const fs::path& folder, std::string_view stem,
                                               const std::vector<std::string>& extensions) {
  for (int n = 1; n <= kMaxNameTries; ++n) {
    std::string base(stem);
    if (n > 1) base += "-" + std::to_string(n);
    std::vector<fs::path> paths;
    for (const std::string& ext : extensions) paths.push_back(folder / (base + ext));
    Result<bool> claimed = claim_set(paths);
    if (!claimed) return err(claimed.error());
    if (*claimed) return paths;
  }
  return err("no free name for " + (folder / std::string(stem)).string());
}

bool is_atomic_write_temporary(std::string_view name) {
  size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view digits = name.substr(mark + kTemporaryMark.size());
  return !digits.empty() && digits.size() <= 10 &&
         digits.find_first_not_of("0123456789") == std::string_view::npos;
}

size_t remove_stale_temporaries(const fs::path& folder) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // symlink_status: a link of that name is not ours, and its target is never touched.
    if (!fs::is_regular_file(it->symlink_status(type_ec)) ||
        !is_atomic_write_temporary(it->path().filename().string())) {
      continue;
    }
    std::error_code remove_ec;
    if (fs::remove(it->path(), remove_ec)) ++removed;
  }
  return removed;
}

Status make_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return err("cannot create " + folder.string() + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return err(folder.string() + " is not a folder");
  }
  if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0 &&
      ::chmod(folder.c_str(), st.st_mode & 0700) != 0) {
    return err("cannot make " + folder.string() + " private: " + std::strerror(errno));
  }
  return {};
}

}  // namespace morvane
