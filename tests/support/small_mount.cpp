#include "support/small_mount.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "support/temp_dir.h"

namespace morvane::test {

namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
const char kFiller[] = "filler";

std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string remount(const fs::path& root, unsigned long flags) {
  if (::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | flags, nullptr) != 0) {
    return system_error("remount " + root.string());
  }
  return {};
}

// The child's side: its own namespace, the mount, the body; the answer goes to `out`.
std::string run_child(size_t kib, const fs::path& root,
                      const std::function<std::string(SmallMount&)>& body) {
  if (::unshare(CLONE_NEWNS) != 0) return system_error("unshare");
  // Mounts made from here on stay in this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return system_error("make / private");
  }
  std::string size = "size=" + std::to_string(kib) + "k";
  if (::mount("tmpfs", root.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    return system_error("mount tmpfs");
  }
  SmallMount mount(root);
  try {
    return body(mount);
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
}

void write_all(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads the child's answer until it closes the pipe or the deadline passes.
bool read_answer(int fd, std::string& answer) {
  auto until = std::chrono::steady_clock::now() + kDeadline;
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    answer.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::string SmallMount::fill() {
  std::FILE* f = std::fopen((root_ / kFiller).c_str(), "wb");
  if (!f) return system_error("create filler");
  std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  return {};
}

std::string SmallMount::empty() {
  std::error_code ec;
  fs::remove(root_ / kFiller, ec);
  return ec ? "remove filler: " + ec.message() : std::string();
}

std::string SmallMount::make_read_only() {
  return remount(root_, MS_RDONLY);
}

std::string SmallMount::make_writable() {
  return remount(root_, 0);
}

std::string in_small_mount(size_t kib, const std::function<std::string(SmallMount&)>& body) {
  TempDir place;
  int fds[2];
  if (::pipe(fds) != 0) return system_error("pipe");
  pid_t pid = ::fork();
  if (pid < 0) return system_error("fork");
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer = run_child(kib, place.path(), body);
    write_all(fds[1], answer.empty() ? "ok" : answer);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  bool answered = read_answer(fds[0], answer);
  ::close(fds[0]);
  if (!answered) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!answered) return "the child gave no answer in time";
  if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
  if (answer.empty()) return "the child gave no answer";
  return answer == "ok" ? std::string() : answer;
}

}  // namespace morvane::test
